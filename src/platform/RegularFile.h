#pragma once

#include "platform/FileAt.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Reads files that come from outside (a cloned project, a user's folders) without letting them stall or
// flood the caller: only a regular file is read, after following links, and only its first `limit` bytes.
// Opening never waits, so a FIFO or device under a file's name is refused at once.
namespace RegularFile {

// What reading a whole file found.
enum class Outcome { read, missing, notRegular, tooLarge, failed };

struct Contents {
    Outcome outcome = Outcome::failed;
    QByteArray bytes;  // the whole file when `read` (its start when `tooLarge` from readOwnPrefix)

    [[nodiscard]] bool ok() const { return outcome == Outcome::read; }
};

// The whole of `path` when it is a regular file of at most `limit` bytes. A missing file (or a missing
// folder on its way) is `missing`; anything else that is there but not read is one of the other outcomes.
[[nodiscard]] Contents read(const QString& path, qsizetype limit);

// As `read`, but a read error is tried once more before it is answered: one can pass (a network file
// system, a device waking up), and a file the app owns must not be taken for damaged because of it.
[[nodiscard]] Contents readRetrying(const QString& path, qsizetype limit);

// As `read`, for a file the app left where it reads it back: the last component is not followed when it
// is a link, and only this user's own regular file is taken (a link or another user's file is
// `notRegular`); a file larger than `limit` is refused by its size, before a byte of it is read.
[[nodiscard]] Contents readOwn(const QString& path, qsizetype limit);
// As `readOwn`, for a file reached through its folder's descriptor.
[[nodiscard]] Contents readOwn(const FileAt& file, qsizetype limit);

// As `readOwn`, but a file larger than `limit` is `tooLarge` with its first `limit` bytes.
[[nodiscard]] Contents readOwnPrefix(const QString& path, qsizetype limit);
[[nodiscard]] Contents readOwnPrefix(const FileAt& file, qsizetype limit);

// The first `limit` bytes of `path`; nothing when it cannot be opened or is not a regular file.
[[nodiscard]] std::optional<QByteArray> readPrefix(const QString& path, qsizetype limit);

// Whether `path`, after following links, names a regular file.
[[nodiscard]] bool exists(const QString& path);

} // namespace RegularFile

} // namespace platform
