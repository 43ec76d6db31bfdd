/*
 * Passes questions about lights and activity on to the light tracker, and ends Claude permission
 * requests once the agent they belong to is listed as no longer waiting for an answer.
 */
#include "hub/HerdrClient.h"

#include "hub/LightTracker.h"
#include "platform/Clock.h"

namespace {

// Gives the listed agent state time to catch up with a new request: after exactly 2000 ms the
// request is still left alone, after 2001 ms it is checked.
constexpr qint64 permissionGraceMillis = 2000;

} // namespace

AgentLight HerdrClient::light(const HerdrAgent& agent) const { return m_lights->light(agent); }

bool HerdrClient::conversationRecentlyActive(const HerdrAgent& agent) const
{
    return HerdrAgent::isRecent(m_lights->conversationModified(agent), platform::now());
}

void HerdrClient::observeStates(const QList<HerdrAgent>& agents) { m_lights->observeStates(agents); }

const QHash<QString, QDateTime>& HerdrClient::seenAt() const { return m_lights->seenAt(); }

const QDateTime& HerdrClient::launchedAt() const { return m_lights->launchedAt(); }

void HerdrClient::reconcilePermissions()
{
    const QList<ClaudePermissionRequest> requests = claudePermissions().requests();
    if (requests.isEmpty()) {
        return;
    }
    const QDateTime now = platform::now();
    // A copy, so the iterator found below stays valid whatever finish does to the inventory.
    const QList<HerdrAgent> all = inventory().all;
    for (const ClaudePermissionRequest& request : requests) {
        if (request.arrived.msecsTo(now) <= permissionGraceMillis) {
            continue;
        }
        // Matched by conversation id, which may come from a link made by hand. A request without
        // an owner is kept, as nothing shows that it was answered.
        const auto owner = std::find_if(all.cbegin(), all.cend(), [&](const HerdrAgent& agent) {
            return migrationReference(agent) == request.sessionID;
        });
        // A suspended agent has answered nothing: its question waits for it to go on.
        if (owner == all.cend() || owner->agentState() == AgentState::blocked
            || owner->agentState() == AgentState::suspended) {
            continue;
        }
        claudePermissions().finish(request, std::nullopt);
    }
}
