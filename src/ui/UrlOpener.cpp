/*
 * Supplies the default opener, which hands each URL to Qt.
 */
#include "ui/UrlOpener.h"

#include <QDesktopServices>

UrlOpener defaultUrlOpener()
{
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}
