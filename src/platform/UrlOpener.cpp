#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace platform {

bool openUrl(const QUrl& url)
{
    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    const QString site = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                             .toDisplayString();
    qWarning("%s (%s)", qUtf8Printable(openUrlFailure()), qUtf8Printable(site));
    return false;
}

QString openUrlFailure() { return QStringLiteral("No web browser could be opened."); }

UrlOpener defaultUrlOpener() { return &openUrl; }

} // namespace platform
