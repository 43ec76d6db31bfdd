// The tail of a Claude Code conversation, as the context card reads it for the tokens of the latest reply.
#include "FuzzInput.h"

#include "slash_commands/ContextUsage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const std::optional<qint64> tokens = ContextUsage::tokens(bytes);
    // Every count is whole, at least 0 and held below 1e15, so the sum of three never overflows.
    FUZZ_CHECK(!tokens || (*tokens >= 0 && *tokens <= qint64(3e15)));
    return 0;
}
