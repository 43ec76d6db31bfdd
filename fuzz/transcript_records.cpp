// Claude Code's and Codex's conversation records, parsed in batches of whole lines as the reader does.
#include "FuzzInput.h"

#include "local_agents/AgentTranscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    (void)AgentTranscript::details(bytes);
    AgentTranscript::ParseState whole;
    AgentTranscript::consume(bytes, whole);
    FUZZ_CHECK(whole.messages.size() <= AgentTranscript::messageLimit);

    // The same lines in two batches split at a line feed (which, as the file reader does, neither batch
    // holds) read as one batch.
    const qsizetype cut = bytes.indexOf('\n', bytes.size() / 2);
    if (cut >= 0) {
        AgentTranscript::ParseState split;
        AgentTranscript::consume(QByteArrayView(bytes).first(cut), split);
        AgentTranscript::consume(QByteArrayView(bytes).sliced(cut + 1), split);
        FUZZ_CHECK(split.lines == whole.lines);
        FUZZ_CHECK(split.messages == whole.messages);
        FUZZ_CHECK(split.details == whole.details);
    }
    return 0;
}
