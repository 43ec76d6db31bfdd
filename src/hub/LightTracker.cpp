/*
 * Works out each agent's light from its reported state, the date of its conversation file and the
 * time the user last looked at it. Listings feed observeStates and noteConversations, and light()
 * combines what they stored. noteConversations also sets a timer for the next moment a light can
 * change through time alone; the timer reads the dates again and so sets its own successor.
 */
#include "hub/LightTracker.h"

#include "hub/HerdrClient.h"
#include "hub/Publish.h"

#include <QFileInfo>

namespace {

// The first sighting of an agent: a change this old never counts as unseen.
const QDateTime distantPast = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// The file's modification time (UTC); nothing when there is no such file.
std::optional<QDateTime> modifiedAt(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    const QDateTime modified = file.lastModified().toUTC();
    return modified.isValid() ? std::optional<QDateTime>(modified) : std::nullopt;
}

} // namespace

LightTracker::LightTracker(HerdrClient& hub) : m_hub(hub), m_launchedAt(platform::now()) {}

// The scheduled callback captures `this`, so it must not outlive the tracker.
LightTracker::~LightTracker() { platform::Clock::shared().cancel(m_recheck); }

AgentLight LightTracker::light(const HerdrAgent& agent) const
{
    const AgentState state = agent.agentState();
    if (state == AgentState::blocked) {
        return AgentLight::needsYou;
    }
    if (state == AgentState::working) {
        return AgentLight::working;
    }
    if (state == AgentState::suspended) {
        return AgentLight::idle;  // its conversation may have changed a moment ago, but nothing works on it now
    }
    if (HerdrAgent::isRecent(conversationModified(agent), platform::now())) {
        return AgentLight::working;
    }
    const QString id = agent.id();
    // An agent never looked at counts as seen at launch. With a launch at 10:00, a change at 9:58
    // stays idle, while one at 10:05 gives done if the state is a ready one.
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
    // Strictly later: a change at the very moment of the look counts as seen.
    return isReady(state) && *lastChange > seen ? AgentLight::done : AgentLight::idle;
}

std::optional<QDateTime> LightTracker::conversationModified(const HerdrAgent& agent) const
{
    const auto file = agent.activityFile();
    if (!file) {
        return std::nullopt;
    }
    const auto written = m_written.constFind(*file);
    return written != m_written.constEnd() ? std::optional(*written) : std::nullopt;
}

void LightTracker::observeStates(const QList<HerdrAgent>& agents)
{
    for (const HerdrAgent& agent : agents) {
        const QString id = agent.id();
        // An unchanged state keeps its recorded date; otherwise each new listing would make an old
        // change look fresh.
        const auto recorded = m_stateChanges.constFind(id);
        if (recorded == m_stateChanges.constEnd()) {
            m_stateChanges.insert(id, {agent.state, distantPast});
        } else if (recorded->first != agent.state) {
            m_stateChanges.insert(id, {agent.state, platform::now()});
        }
    }
}

void LightTracker::markSeen(const QString& agentID)
{
    QHash<QString, QDateTime> seen = m_seenAt;
    seen.insert(agentID, platform::now());
    publishValue(m_seenAt, seen, m_hub);
}

void LightTracker::noteConversations(const QList<HerdrAgent>& agents)
{
    QHash<QString, QDateTime> written;
    for (const HerdrAgent& agent : agents) {
        const auto file = agent.activityFile();
        // Agents that share a file cost one read. The map is built from empty, so files that are
        // gone or no longer named drop out.
        if (!file || written.contains(*file)) {
            continue;
        }
        if (const auto modified = modifiedAt(*file)) {
            written.insert(*file, *modified);
        }
    }
    const bool changed = written != m_written;
    m_written = written;
    // Scheduled even when no date changed, because the previous ticket may be used up while a
    // window is still open.
    scheduleRecheck();
    if (changed) {
        emit m_hub.changed();  // a light may have changed
    }
}

// One re-check, when the earliest window still open ends.
void LightTracker::scheduleRecheck()
{
    platform::Clock::shared().cancel(m_recheck);
    m_recheck = 0;
    const QDateTime now = platform::now();
    std::optional<QDateTime> earliest;
    for (const QDateTime& modified : std::as_const(m_written)) {
        const QDateTime ends = HerdrAgent::activityEnds(modified);
        // Windows already over are skipped. Files written at 12:00:00 and 12:00:04 have windows
        // ending at :10 and :14, so at :06 the re-check is set 4,000 ms ahead.
        if (ends > now && (!earliest || ends < *earliest)) {
            earliest = ends;
        }
    }
    if (!earliest) {
        return;
    }
    m_recheck = platform::Clock::shared().schedule(platform::Millis(now.msecsTo(*earliest)), nullptr, [this] {
        // Cleared before recheck(), which stores a new ticket through noteConversations; clearing
        // afterwards would lose it.
        m_recheck = 0;
        recheck();
    });
}

void LightTracker::recheck()
{
    // Read again: a conversation still being written keeps its agent working. The window's end
    // changes a light even when no date does.
    noteConversations(m_hub.externalAgents());
    emit m_hub.changed();
}
