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

Status makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const auto failed = [&folder](const QString& why) {
        return Failure{QStringLiteral("POSIX"), errno, QStringLiteral("%1 %2").arg(folder, why)};
    };
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return failed(QStringLiteral("couldn't be created: ") + qt_error_string(errno));
    }
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        return failed(QStringLiteral("couldn't be read: ") + qt_error_string(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return failed(QStringLiteral("is not a folder"));
    }
    if (status.st_uid != ::geteuid()) {
        return failed(QStringLiteral("belongs to another user"));
    }
    if ((status.st_mode & 077) != 0 && ::chmod(path.constData(), status.st_mode & 07700) != 0) {
        return failed(QStringLiteral("couldn't be made private: ") + qt_error_string(errno));
    }
    return Done{};
}

} // namespace platform
