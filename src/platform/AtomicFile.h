#pragma once

#include "platform/FileAt.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces a file the user cares about in one step, so a failure at any point leaves the old file whole:
// the bytes go to a temporary file beside it, which takes the file's name only once they were written,
// flushed and synced. QSaveFile::commit() alone is not enough: in Qt 6.4 it renames an empty temporary file
// over the old one when its final flush fails (a full disk or quota), and answers true.
namespace AtomicFile {

// Who may read the file written.
enum class Access {
    kept,       // as the file already there allows, else as new files are made
    ownerOnly,  // its owner alone, whatever the file there allowed: for text kept aside of its own place
};

// Writes `bytes` as the whole of `path`, following a link to the file it names, with `access`. The
// failure says why, in one sentence; the old file and its folder are then as they were. Waits for the
// disk: call it where a short wait is fine.
[[nodiscard]] Status write(const QString& path, const QByteArray& bytes, Access access = Access::kept);

// As `write`, owner-only, for a file reached through its folder's descriptor (not `AT_FDCWD`): the
// temporary file is made in that folder and renamed there, so a link at the file's name is replaced, not
// followed; the folder is synced too.
[[nodiscard]] Status write(const FileAt& file, const QByteArray& bytes);

} // namespace AtomicFile

} // namespace platform
