// Slash-command discovery's readers of a command file's first bytes: front matter, first line, TOML.
#include "FuzzInput.h"

#include "slash_commands/AgentCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    for (const QString& value : AgentCommands::frontMatter(text)) {
        FUZZ_CHECK(!value.isEmpty());
    }
    if (const auto line = AgentCommands::firstLine(text)) {
        FUZZ_CHECK(!line->isEmpty());
    }
    (void)AgentCommands::tomlDescription(text);
    return 0;
}
