#pragma once

#include "platform/ApplicationSupport.h"
#include "platform/FileAt.h"
#include "platform/RegularFile.h"
#include "platform/Result.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// A folder of this user's that only this user may enter, held open once it was checked: every file in it
// is written, read, renamed and removed through that descriptor, never by its path. So where others may
// write to the folder's parent (a shared runtime folder without the sticky bit), a folder or link swapped
// into its place after the check is never used. Names given are file names in the folder. Move-only.
class PrivateFolder final {
public:
    // `makePrivateFolder`'s rule: creates `folder` owner-only, or takes the group's and others' rights off
    // an existing one of this user's. Fails with the reason.
    [[nodiscard]] static Result<PrivateFolder> make(const QString& folder, FolderLink link);
    // `checkPrivateFolder`'s rule: an existing folder of this user's with no rights for the group or
    // others, changed in nothing. Fails with the reason.
    [[nodiscard]] static Result<PrivateFolder> open(const QString& folder, FolderLink link);

    PrivateFolder(PrivateFolder&&) noexcept = default;
    PrivateFolder& operator=(PrivateFolder&&) noexcept = default;

    // The path it was opened by, for sentences.
    [[nodiscard]] const QString& path() const { return m_path; }
    // `name` in this folder, for the file helpers that take a `FileAt`.
    [[nodiscard]] FileAt file(const QString& name) const;

    // Replaces `name` with `bytes` atomically, owner-only; a link there is replaced, not followed.
    [[nodiscard]] Status write(const QString& name, const QByteArray& bytes) const;
    // This user's own regular file `name`, not through a link, of at most `limit` bytes (`RegularFile::readOwn`).
    [[nodiscard]] RegularFile::Contents read(const QString& name, qsizetype limit) const;
    // Removes `name` (a link itself, not what it names). Whether it is gone, also when it was not there.
    bool remove(const QString& name) const;
    // The names of the entries in the folder, but "." and "..".
    [[nodiscard]] QStringList names() const;

private:
    PrivateFolder(QString path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}

    QString m_path;
    UniqueFd m_fd;
};

} // namespace platform
