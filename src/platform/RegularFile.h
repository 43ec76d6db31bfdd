#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Reads files that come from outside (a cloned project, a user's folders) without letting them stall or
// flood the caller: only a regular file is read, after following links, and only its first `limit` bytes.
// Opening never waits, so a FIFO or device under a file's name is refused at once.
namespace RegularFile {

// The first `limit` bytes of `path`; nothing when it cannot be opened or is not a regular file.
[[nodiscard]] std::optional<QByteArray> readPrefix(const QString& path, qsizetype limit);

// Whether `path`, after following links, names a regular file.
[[nodiscard]] bool exists(const QString& path);

} // namespace RegularFile

} // namespace platform
