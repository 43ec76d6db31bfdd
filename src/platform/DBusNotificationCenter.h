#pragma once

#include "platform/UserNotificationCenter.h"

#include <QDBusConnection>
#include <QHash>

#include <optional>

namespace platform {

// Notifications through "org.freedesktop.Notifications" on a D-Bus connection (the session bus for the
// app). The bus starts the service when it can; with none, posts are dropped. Each post carries the
// action "default" (a click) and the hint "suppress-sound"; a repeated identifier replaces the server's
// earlier notification.
class DBusNotificationCenter final : public UserNotificationCenter {
    Q_OBJECT
public:
    explicit DBusNotificationCenter(QDBusConnection connection, QObject* parent = nullptr);

    // The session bus's centre, made on first use and owned by the application object.
    [[nodiscard]] static DBusNotificationCenter& shared();
    // Whether a notification service is registered on the session bus now.
    [[nodiscard]] static bool serviceRuns();

    void add(const UserNotification& notification) override;
    // Desktop notification services ask nobody: nothing to do.
    void requestAuthorization() override {}

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    // Per identifier: the server's id once known, and a post held back while the previous one's
    // id is still on its way (so that it replaces instead of adding a second notification).
    struct Slot {
        uint serverID = 0;
        bool inFlight = false;
        std::optional<UserNotification> waiting;
    };

    void send(const UserNotification& notification);
    void delivered(const QString& identifier, std::optional<uint> serverID);

    QDBusConnection m_connection;
    QHash<QString, Slot> m_slots;
    QHash<uint, QString> m_identifiers;
    QHash<uint, QVariantMap> m_userInfo;
};

} // namespace platform
