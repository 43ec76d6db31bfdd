#include "platform/ApplicationSupport.h"

#include <QDir>

namespace platform {

QString applicationSupportFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is invalid for XDG folders and would depend on the working folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/Skelbrune");
}

QString applicationSupportPath(const QString& relative) { return applicationSupportFolder() + '/' + relative; }

} // namespace platform
