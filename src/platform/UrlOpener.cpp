#include "platform/UrlOpener.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace platform {

namespace {

// A mail link opens with its addresses, subject and body only. Its other fields are acted on by some mail
// programs ("attach" attaches a local file, "cc" and "bcc" add readers the page does not show), and the
// link may come from anyone who can write a reply.
QUrl withMailFieldsOnly(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0) {
        return url;
    }
    QStringList kept;
    QStringList names;
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
        const QString field = name.toLower();
        if ((field == QLatin1String("subject") || field == QLatin1String("body")) && !names.contains(field)) {
            names << field;
            kept << field + QLatin1Char('=') + value;
        }
    }
    QUrl opened = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!kept.isEmpty()) {
        opened.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return opened;
}

} // namespace

bool openUrl(const QUrl& given)
{
    const QUrl url = withMailFieldsOnly(given);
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
