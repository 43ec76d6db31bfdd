#include "hub/HerdrClient.h"

#include "platform/Clock.h"

namespace {

// The first sighting of an agent: a change this old never counts as unseen.
const QDateTime distantPast = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

constexpr qint64 permissionGraceMillis = 2000;

} // namespace

AgentLight HerdrClient::light(const HerdrAgent& agent) const
{
    if (agent.state == QLatin1String("blocked")) {
        return AgentLight::needsYou;
    }
    if (agent.state == QLatin1String("working") || agent.recentlyActive()) {
        return AgentLight::working;
    }
    const QString id = agent.id();
    const QDateTime seen = m_seenAt.value(id, m_launchedAt);
    std::optional<QDateTime> lastChange = agent.since;
    if (!lastChange) {
        const auto recorded = m_stateChanges.constFind(id);
        if (recorded != m_stateChanges.constEnd()) {
            lastChange = recorded->second;
        }
    }
    if (!lastChange) {
        return AgentLight::idle;
    }
    const bool finished = agent.state == QLatin1String("done") || agent.state == QLatin1String("idle");
    return finished && *lastChange > seen ? AgentLight::done : AgentLight::idle;
}

void HerdrClient::observeStates(const QList<HerdrAgent>& agents)
{
    for (const HerdrAgent& agent : agents) {
        const QString id = agent.id();
        const auto recorded = m_stateChanges.constFind(id);
        if (recorded == m_stateChanges.constEnd()) {
            m_stateChanges.insert(id, {agent.state, distantPast});
        } else if (recorded->first != agent.state) {
            m_stateChanges.insert(id, {agent.state, platform::now()});
        }
    }
}

void HerdrClient::reconcilePermissions()
{
    const QList<ClaudePermissionRequest> requests = m_claudePermissions->requests();
    if (requests.isEmpty()) {
        return;
    }
    const QDateTime now = platform::now();
    const QList<HerdrAgent> all = inventory().all;
    for (const ClaudePermissionRequest& request : requests) {
        if (request.arrived.msecsTo(now) <= permissionGraceMillis) {
            continue;
        }
        const auto owner = std::find_if(all.cbegin(), all.cend(), [&](const HerdrAgent& agent) {
            return migrationReference(agent) == request.sessionID;
        });
        if (owner == all.cend() || owner->state == QLatin1String("blocked")) {
            continue;
        }
        m_claudePermissions->finish(request, std::nullopt);
    }
}
