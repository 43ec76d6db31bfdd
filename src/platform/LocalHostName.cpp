/*
 * Gives this computer's name in two ways: the network host name at once, and the pretty name
 * through an asynchronous property read on the system bus. The watcher that waits for the reply
 * belongs to the caller's `context` and goes with it. A missing bus, an error reply and a blank
 * name all end without calling `done`.
 */
#include "platform/LocalHostName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSysInfo>

namespace platform::LocalHostName {

QString hostName() { return QSysInfo::machineHostName().trimmed(); }

void readPretty(QObject* context, std::function<void(const QString&)> done)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)] {
                         const QDBusPendingReply<QDBusVariant> reply = *watcher;
                         // Deleted later because this runs inside the watcher's own signal;
                         // without it, each call would leave a watcher until `context` goes.
                         watcher->deleteLater();
                         if (reply.isError()) {
                             return;
                         }
                         const QString name = reply.value().variant().toString().trimmed();
                         if (!name.isEmpty()) {
                             done(name);
                         }
                     });
}

} // namespace platform::LocalHostName
