#pragma once

#include "hub/HerdrAgent.h"
#include "hub/AgentLight.h"

#include <QList>
#include <QString>

#include <functional>

// The sounds and notifications raised when agents finish or need the user. For now it takes the shell's
// wiring and records the lights the app model hands it: the sounds and notifications come with the
// alerts themselves.
class AgentAlerts final {
public:
    // One agent with its light, as the app model hands them over.
    struct Entry {
        HerdrAgent agent;
        AgentLight light = AgentLight::idle;

        bool operator==(const Entry&) const = default;
    };

    [[nodiscard]] static AgentAlerts& shared();

    // Called with an agent id when the user clicks a notification.
    std::function<void(const QString& agentID)> open;

    // Starts taking notification clicks (the notification centre's delegate).
    void becomeNotificationDelegate() { m_delegate = true; }
    // Asks for permission to show alerts and play sounds; the answer is not used.
    void requestAuthorization() { ++m_authorizationRequests; }

    // Every agent of the hub's primary list with its light, in the hub's order; after every propagated
    // hub change. Never fails.
    void update(const QList<Entry>& agents);

    [[nodiscard]] bool isNotificationDelegate() const { return m_delegate; }
    [[nodiscard]] int authorizationRequests() const { return m_authorizationRequests; }
    // The list of the last `update`, and how many updates came.
    [[nodiscard]] const QList<Entry>& lastUpdate() const { return m_lastUpdate; }
    [[nodiscard]] int updateCount() const { return m_updateCount; }

private:
    AgentAlerts() = default;
    bool m_delegate = false;
    int m_authorizationRequests = 0;
    QList<Entry> m_lastUpdate;
    int m_updateCount = 0;
};
