// The resume picker's reading of a Claude Code conversation file from its head and tail. The first two
// bytes say where the input is cut into the two.
#include "FuzzInput.h"

#include "slash_commands/ResumeEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const QByteArray bytes = fuzzBytes(data + 2, size - 2);
    const qsizetype cut = (data[0] << 8 | data[1]) % (bytes.size() + 1);
    const auto title = ResumeEntries::title(bytes.first(cut), bytes.sliced(cut), QStringLiteral("s"));
    FUZZ_CHECK(!title || !title->isEmpty());
    return 0;
}
