#pragma once

#include <QString>

#include <functional>

// The sounds and notifications raised when agents finish or need the user. For now it only takes the
// shell's wiring: the sounds and notifications come with the alerts themselves.
class AgentAlerts final {
public:
    [[nodiscard]] static AgentAlerts& shared();

    // Called with an agent id when the user clicks a notification.
    std::function<void(const QString& agentID)> open;

    // Starts taking notification clicks (the notification centre's delegate).
    void becomeNotificationDelegate() { m_delegate = true; }
    // Asks for permission to show alerts and play sounds; the answer is not used.
    void requestAuthorization() { ++m_authorizationRequests; }

    [[nodiscard]] bool isNotificationDelegate() const { return m_delegate; }
    [[nodiscard]] int authorizationRequests() const { return m_authorizationRequests; }

private:
    AgentAlerts() = default;
    bool m_delegate = false;
    int m_authorizationRequests = 0;
};
