#include "platform/ApplicationSupport.h"

#include "platform/ConfigFolders.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString applicationSupportFolder()
{
    return ConfigFolders::dataHome() + QStringLiteral("/Skelbrune");
}

QString applicationSupportPath(const QString& relative) { return applicationSupportFolder() + '/' + relative; }

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) {
        return {};
    }
    return runtime + QStringLiteral("/Skelbrune");
}

namespace {

Failure folderFailure(const QString& folder, const QString& why)
{
    return Failure{QStringLiteral("POSIX"), errno, QStringLiteral("%1 %2").arg(folder, why)};
}

// The rule both sides keep: a folder (a link followed only when `link` allows) that belongs to this user,
// opened into `fd`, its state in `status`.
Status ownFolder(const QString& folder, FolderLink link, UniqueFd& fd, struct stat& status)
{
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
    if (::fstat(fd.get(), &status) != 0) {
        return folderFailure(folder, QStringLiteral("couldn't be read: ") + qt_error_string(errno));
    }
    if (status.st_uid != ::geteuid()) {
        return folderFailure(folder, QStringLiteral("belongs to another user"));
    }
    return Done{};
}

} // namespace

Status makePrivateFolder(const QString& folder, FolderLink link)
{
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return folderFailure(folder, QStringLiteral("couldn't be created: ") + qt_error_string(errno));
    }
    UniqueFd fd;
    struct stat status {};
    if (Status own = ownFolder(folder, link, fd, status); !own) {
        return own;
    }
    if ((status.st_mode & 077) != 0 && ::fchmod(fd.get(), status.st_mode & 07700) != 0) {
        return folderFailure(folder, QStringLiteral("couldn't be made private: ") + qt_error_string(errno));
    }
    return Done{};
}

Status checkPrivateFolder(const QString& folder, FolderLink link)
{
    UniqueFd fd;
    struct stat status {};
    if (Status own = ownFolder(folder, link, fd, status); !own) {
        return own;
    }
    if ((status.st_mode & 077) != 0) {
        return folderFailure(folder, QStringLiteral("is open to other users"));
    }
    return Done{};
}

} // namespace platform
