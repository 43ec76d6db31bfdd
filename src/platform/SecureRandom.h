#pragma once

#include <QByteArray>

#include <optional>

namespace platform {

// `count` bytes from the kernel's cryptographic random source; nothing when it cannot supply them.
// Never falls back to a weaker generator.
[[nodiscard]] std::optional<QByteArray> secureRandomBytes(qsizetype count);

} // namespace platform
