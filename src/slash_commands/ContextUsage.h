#pragma once

#include "model/ContextReading.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// The context use a Claude Code conversation reports, read from its JSON Lines: the input-side tokens of
// the latest response.
namespace ContextUsage {

inline constexpr qint64 tailBytes = 1'000'000;

using Link = ContextLink;
// `linked` is false when AgentTranscript::resolve fails for the link.
using Reading = ContextReading;

// The sum of "input_tokens", "cache_creation_input_tokens" and "cache_read_input_tokens" of the last line
// whose "message" carries a "usage" object; none without such a line. Each count is read as a whole
// number of at least 0 and held far below where the sum could overflow. Pure; any thread.
[[nodiscard]] std::optional<qint64> tokens(QByteArrayView lines);

// The tokens of the latest response in `file`'s last 1,000,000 bytes; none when the file cannot be read
// or no line carries a usage object. Blocking; any thread.
[[nodiscard]] std::optional<qint64> fileTokens(const QString& file);

// Resolves `link` to its conversation file and reads that file's tokens. Blocking; any thread.
[[nodiscard]] Reading read(const Link& link);

} // namespace ContextUsage
