#pragma once

#include <QByteArrayView>

#include <optional>

// The context use a Claude Code conversation reports, read from its JSON Lines: the input-side tokens of
// the latest response. Pure; any thread.
namespace ContextUsage {

// The sum of "input_tokens", "cache_creation_input_tokens" and "cache_read_input_tokens" of the last line
// whose "message" carries a "usage" object; none without such a line. Each count is read as a whole
// number of at least 0 and held far below where the sum could overflow.
[[nodiscard]] std::optional<qint64> tokens(QByteArrayView lines);

} // namespace ContextUsage
