/*
 * Posts notifications to the desktop's service with asynchronous D-Bus calls and turns clicks back
 * into didReceive. A post goes out through send(), and its reply reaches delivered(), which
 * records the server's id and sends on whatever was held back meanwhile. Three tables work
 * together: slots by identifier carry the state of each post, and two tables by server id lead
 * signals back to the identifier and its userInfo. An id stays in those two tables until its
 * notification closes or a different id takes its place.
 */
#include "platform/DBusNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace platform {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
// The server decides how long a notification stays.
constexpr int serverTimeout = -1;

} // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection connection, QObject* parent)
    : UserNotificationCenter(parent), m_connection(std::move(connection))
{
    if (!m_connection.isConnected()) {
        return;
    }
    m_connection.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                         SLOT(actionInvoked(uint, QString)));
    m_connection.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                         SLOT(notificationClosed(uint, uint)));
}

DBusNotificationCenter& DBusNotificationCenter::shared()
{
    // Owned by the application object, so it goes before the bus connections do.
    static QPointer<DBusNotificationCenter> center;
    if (!center) {
        center = new DBusNotificationCenter(QDBusConnection::sessionBus(), QCoreApplication::instance());
    }
    return *center;
}

bool DBusNotificationCenter::serviceRuns()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) {
        return false;
    }
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    // A failed reply yields false here, so an error on this question still goes on to the next
    // one. Both questions block the caller until the bus answers.
    if (bus->isServiceRegistered(name).value()) {
        return true;
    }
    // A service the bus starts on first use counts too.
    const QDBusReply<QStringList> activatable = bus->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

void DBusNotificationCenter::add(const UserNotification& notification)
{
    if (!m_connection.isConnected()) {
        return;
    }
    Slot& slot = m_slots[notification.identifier];
    // One call at most is out per identifier, and a newer post overwrites the one held back. If A,
    // B and C arrive before A's reply, A and then C are sent, and B is skipped.
    if (slot.inFlight) {
        slot.waiting = notification;
        return;
    }
    send(notification);
}

void DBusNotificationCenter::send(const UserNotification& notification)
{
    Slot& slot = m_slots[notification.identifier];
    slot.inFlight = true;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The second argument is the id to replace: 0 before the first reply asks for a new
    // notification, later the known id is reused. Actions go as pairs of key and label, so
    // "default" and "Open" form one action.
    call << QCoreApplication::applicationName() << slot.serverID << QString() << notification.title
         << notification.body << QStringList{defaultAction, QStringLiteral("Open")}
         << QVariantMap{{QStringLiteral("suppress-sound"), true}} << serverTimeout;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    // Copied because the reply comes after this function has returned, when the caller's
    // notification may be gone.
    const QString identifier = notification.identifier;
    const QVariantMap userInfo = notification.userInfo;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier, userInfo](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    delivered(identifier, std::nullopt);
                    return;
                }
                // Stored before delivered() runs, since that may send the next post at once. When
                // the server reuses the id, this overwrites the earlier post's userInfo.
                m_userInfo.insert(reply.value(), userInfo);
                delivered(identifier, reply.value());
            });
}

void DBusNotificationCenter::delivered(const QString& identifier, std::optional<uint> serverID)
{
    Slot& slot = m_slots[identifier];
    slot.inFlight = false;
    if (serverID) {
        // The server may answer with an id other than the one it was asked to replace. With 7
        // known and 9 returned, the entries under 7 are dropped and 9 becomes the id for later
        // posts.
        if (slot.serverID != 0 && slot.serverID != *serverID) {
            m_identifiers.remove(slot.serverID);
            m_userInfo.remove(slot.serverID);
        }
        slot.serverID = *serverID;
        m_identifiers.insert(*serverID, identifier);
    }
    if (slot.waiting) {
        // Taken out of the slot before sending, so that the slot is free to hold another post
        // while this one is in flight.
        const UserNotification next = *slot.waiting;
        slot.waiting.reset();
        send(next);
    } else if (slot.serverID == 0) {
        // A first post that failed leaves nothing to replace, so its slot goes. After a failed
        // replacement the slot stays, and the next post still names the earlier id.
        m_slots.remove(identifier);
    }
}

void DBusNotificationCenter::actionInvoked(uint id, const QString& action)
{
    if (action != defaultAction) {
        return;
    }
    const auto info = m_userInfo.constFind(id);
    if (info != m_userInfo.constEnd()) {
        emit didReceive(*info);
    }
}

void DBusNotificationCenter::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    const auto identifier = m_identifiers.constFind(id);
    if (identifier == m_identifiers.constEnd()) {
        return;
    }
    const auto slot = m_slots.find(*identifier);
    // The slot is kept while a call is in flight, because the reply will update it and may find a
    // post waiting there. A slot that has moved on to another id is left alone too.
    if (slot != m_slots.end() && slot->serverID == id && !slot->inFlight) {
        m_slots.erase(slot);
    }
    m_identifiers.remove(id);
    m_userInfo.remove(id);
}

} // namespace platform
