#pragma once

#include "model/AgentLight.h"
#include "model/HerdrAgent.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

class HerdrClient;

// The hub's status lights: each agent's state history, when the user last looked at it, and when the
// outside agents' conversation files last changed. The light itself reads no file: the dates are read
// when the outside agents are listed, and once more when the earliest 10-second "working" window ends,
// so an agent that went quiet turns done by itself. Main thread only; part of HerdrClient.
class LightTracker final {
public:
    explicit LightTracker(HerdrClient& hub);
    ~LightTracker();
    LightTracker(const LightTracker&) = delete;
    LightTracker& operator=(const LightTracker&) = delete;

    [[nodiscard]] AgentLight light(const HerdrAgent& agent) const;
    // The date of the agent's conversation file as last read; none for an agent without one.
    [[nodiscard]] std::optional<QDateTime> conversationModified(const HerdrAgent& agent) const;
    void observeStates(const QList<HerdrAgent>& agents);
    // Records now as the moment the user looked at the agent; publishes seenAt.
    void markSeen(const QString& agentID);
    // Reads the conversation dates of the outside agents just listed; schedules the next re-check.
    void noteConversations(const QList<HerdrAgent>& agents);

    [[nodiscard]] const QHash<QString, QDateTime>& seenAt() const { return m_seenAt; }
    [[nodiscard]] const QDateTime& launchedAt() const { return m_launchedAt; }

private:
    void scheduleRecheck();
    void recheck();

    HerdrClient& m_hub;
    QHash<QString, QDateTime> m_seenAt;
    QDateTime m_launchedAt;
    QHash<QString, std::pair<QString, QDateTime>> m_stateChanges;
    // Conversation file to its last modification time, as last read.
    QHash<QString, QDateTime> m_written;
    platform::Clock::Ticket m_recheck = 0;
};
