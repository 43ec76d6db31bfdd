#pragma once

#include "model/AgentLight.h"
#include "model/HerdrAgent.h"
#include "services/AgentSounds.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class UserNotificationCenter;
}

// Turns changes of the agents' lights into the alerts Skelbrune raises: a sound and a desktop
// notification when an agent comes to need the user, and when a working agent finishes. Each of the
// four has its own "settings." switch, read at the moment of the alert. Main thread only.
class AgentAlerts final {
public:
    // One agent with its light, as the app model hands them over.
    struct Entry {
        HerdrAgent agent;
        AgentLight light = AgentLight::idle;

        bool operator==(const Entry&) const = default;
    };

    // What the alerts reach: the notification centre (may be gone), the sounds, the agent's shown
    // title and the analytics recorder.
    struct Services {
        QPointer<platform::UserNotificationCenter> notifications;
        AgentSounds* sounds = nullptr;
        std::function<QString(const HerdrAgent&)> displayTitle;
        std::function<void(const QString& event)> capture;
    };

    // The app's instance: the session bus's notifications, the shared sounds, the agent's own title
    // and Analytics.
    [[nodiscard]] static AgentAlerts& shared();

    explicit AgentAlerts(Services services);

    // Called with an agent id when the user clicks a notification; set by the shell.
    std::function<void(const QString& agentID)> open = [](const QString&) {};

    // Starts taking notification clicks: records "notification_clicked" and calls `open` with the
    // agent of the notification. Once; later calls change nothing.
    void becomeNotificationDelegate();
    // Asks for permission to show notifications; the answer is not used.
    void requestAuthorization();
    // Whether a desktop notification service runs now, for the app's notifications.
    [[nodiscard]] static bool notificationServiceRuns();

    // Every agent of the hub's primary list with its light, in the hub's order; after every propagated
    // hub change. The first call raises nothing. Never fails.
    void update(const QList<Entry>& agents);

    [[nodiscard]] bool isNotificationDelegate() const { return m_delegate; }
    [[nodiscard]] int authorizationRequests() const { return m_authorizationRequests; }
    // The list of the last `update`, and how many updates came.
    [[nodiscard]] const QList<Entry>& lastUpdate() const { return m_lastUpdate; }
    [[nodiscard]] int updateCount() const { return m_updateCount; }

private:
    void post(const HerdrAgent& agent, const QString& suffix, const QString& body);
    void clicked(const QVariantMap& userInfo);

    Services m_services;
    std::optional<QHash<QString, AgentLight>> m_previous;
    QSet<QString> m_reportedWorking;
    bool m_delegate = false;
    int m_authorizationRequests = 0;
    QList<Entry> m_lastUpdate;
    int m_updateCount = 0;
};
