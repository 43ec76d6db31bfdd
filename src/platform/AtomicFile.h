#pragma once

#include "platform/FileAt.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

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

// What `swap` did with the file that stood at the path.
struct Swapped {
    // False where the file system cannot swap two names: nothing was written, and the caller replaces the
    // file as `write` does.
    bool swapped = false;
    // The file swapped: the path's, or the file its link names.
    QString at;
    // The file that stood there until the swap, now under this name beside it, for the caller to look at
    // and keep or remove; none when no file stood there.
    std::optional<QString> previous;
};

// Writes `bytes` beside `path` (a link followed), flushed and synced, then swaps it with the file there in
// one step (`renameat2` with `RENAME_EXCHANGE`), so that whatever another program saved there up to that
// moment is handed back, never replaced unseen; where no file stands, the new one takes the name only
// while none has come meanwhile. Only a regular file is swapped out: anything else there fails as `write`
// would. The new file keeps the old one's permissions. The failure says why in one sentence; the path is
// then as it was. Waits for the disk.
[[nodiscard]] Result<Swapped> swap(const QString& path, const QByteArray& bytes);

// Undoes a `swap`: the file taken out goes back in one step, and the one written is removed.
[[nodiscard]] Status swapBack(const Swapped& swapped);

} // namespace AtomicFile

} // namespace platform
