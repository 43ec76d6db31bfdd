#include "platform/ApplicationSupport.h"

#include "platform/ConfigFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

// The rule both sides keep: a folder (links followed) that belongs to this user.
Status ownFolder(const QString& folder, struct stat& status)
{
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0) {
        return folderFailure(folder, QStringLiteral("couldn't be read: ") + qt_error_string(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return folderFailure(folder, QStringLiteral("is not a folder"));
    }
    if (status.st_uid != ::geteuid()) {
        return folderFailure(folder, QStringLiteral("belongs to another user"));
    }
    return Done{};
}

} // namespace

Status makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return folderFailure(folder, QStringLiteral("couldn't be created: ") + qt_error_string(errno));
    }
    struct stat status {};
    if (Status own = ownFolder(folder, status); !own) {
        return own;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(path.constData(), status.st_mode & 07700) != 0) {
        return folderFailure(folder, QStringLiteral("couldn't be made private: ") + qt_error_string(errno));
    }
    return Done{};
}

Status checkPrivateFolder(const QString& folder)
{
    struct stat status {};
    if (Status own = ownFolder(folder, status); !own) {
        return own;
    }
    if ((status.st_mode & 077) != 0) {
        return folderFailure(folder, QStringLiteral("is open to other users"));
    }
    return Done{};
}

} // namespace platform
