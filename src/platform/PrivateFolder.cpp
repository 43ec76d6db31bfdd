/*
 * Turns a folder path into a descriptor that has passed a check, then reaches files relative to
 * it. `make` and `open` share `ownFolder`, which opens first and then judges what it opened; they
 * differ in that one takes away other users' rights and the other refuses them. `write` and `read`
 * pass the descriptor to the file helpers through `file`, while `remove` and `names` use it in
 * system calls directly.
 */
#include "platform/PrivateFolder.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Failure folderFailure(const QString& folder, const QString& why)
{
    return Failure{QStringLiteral("POSIX"), errno, QStringLiteral("%1 %2").arg(folder, why)};
}

// The rule both sides keep: a folder (a link followed only when `link` allows) that belongs to this user,
// opened into `fd`, its state in `status`.
Status ownFolder(const QString& folder, FolderLink link, UniqueFd& fd, struct stat& status)
{
    // O_NOFOLLOW concerns the last part of the path only; links among the parent folders are still
    // followed.
    const int noFollow = link == FolderLink::refused ? O_NOFOLLOW : 0;
    const int opened = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow);
    const int error = errno;
    fd = UniqueFd(opened);
    if (!fd.valid()) {
        errno = error;
        if (errno == ELOOP) {
            return folderFailure(folder, QStringLiteral("is a link, not a folder"));
        }
        if (errno == ENOTDIR) {
            return folderFailure(folder, QStringLiteral("is not a folder"));
        }
        return folderFailure(folder, QStringLiteral("couldn't be read: ") + qt_error_string(errno));
    }
    // Asks the descriptor, not the path, so the owner and mode belong to the very folder that is
    // kept open.
    if (::fstat(fd.get(), &status) != 0) {
        return folderFailure(folder, QStringLiteral("couldn't be read: ") + qt_error_string(errno));
    }
    if (status.st_uid != ::geteuid()) {
        return folderFailure(folder, QStringLiteral("belongs to another user"));
    }
    return Done{};
}

} // namespace

Result<PrivateFolder> PrivateFolder::make(const QString& folder, FolderLink link)
{
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // EEXIST says only that something has this name; `ownFolder` then decides whether it is a
    // folder of this user's.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return folderFailure(folder, QStringLiteral("couldn't be created: ") + qt_error_string(errno));
    }
    UniqueFd fd;
    struct stat status {};
    if (Status own = ownFolder(folder, link, fd, status); !own) {
        return own.failure();
    }
    // Mode 0755 has 055 left under the mask 077, so it becomes 0700; a folder already at 0700 is
    // not touched.
    if ((status.st_mode & 077) != 0 && ::fchmod(fd.get(), status.st_mode & 07700) != 0) {
        return folderFailure(folder, QStringLiteral("couldn't be made private: ") + qt_error_string(errno));
    }
    return PrivateFolder(folder, std::move(fd));
}

Result<PrivateFolder> PrivateFolder::open(const QString& folder, FolderLink link)
{
    UniqueFd fd;
    struct stat status {};
    if (Status own = ownFolder(folder, link, fd, status); !own) {
        return own.failure();
    }
    if ((status.st_mode & 077) != 0) {
        return folderFailure(folder, QStringLiteral("is open to other users"));
    }
    return PrivateFolder(folder, std::move(fd));
}

FileAt PrivateFolder::file(const QString& name) const
{
    // The descriptor stays owned by this folder, so the result must not be used after the folder
    // is gone.
    return {m_fd.get(), QFile::encodeName(name), QFile::encodeName(m_path + QLatin1Char('/') + name)};
}

Status PrivateFolder::write(const QString& name, const QByteArray& bytes) const { return AtomicFile::write(file(name), bytes); }

RegularFile::Contents PrivateFolder::read(const QString& name, qsizetype limit) const
{
    return RegularFile::readOwn(file(name), limit);
}

bool PrivateFolder::remove(const QString& name) const
{
    // With flags 0 a subfolder is not removed, and the answer is then false.
    return ::unlinkat(m_fd.get(), QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

QStringList PrivateFolder::names() const
{
    // A descriptor of its own: reading entries moves the offset of the one it is read through.
    UniqueFd own(::openat(m_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // On success the listing owns the descriptor; on failure `own` still closes it, and the caller
    // gets an empty list, just as for an empty folder.
    DIR* listing = own.valid() ? ::fdopendir(own.get()) : nullptr;
    if (listing == nullptr) {
        return {};
    }
    (void)own.release();  // closed with the listing
    QStringList names;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            names << name;
        }
    }
    ::closedir(listing);
    return names;
}

} // namespace platform
