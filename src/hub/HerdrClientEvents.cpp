#include "hub/HerdrClient.h"

#include "hub/HerdrSocket.h"

#include <algorithm>
#include <chrono>

// Event-driven refreshes: one event stream per Herdr session with a socket, each asking for a refresh
// on every pane event; requests within 0.1 s join into one element of the refresh stream.

namespace {

using namespace std::chrono_literals;

constexpr platform::Millis refreshDelay = 100ms;

// The socket path followed by the session's pane ids, sorted, so the order of the rows does not matter.
QString streamKey(const QString& path, const QStringList& panes)
{
    return (QStringList{path} + panes).join(QLatin1Char('|'));
}

} // namespace

void HerdrClient::requestRefresh()
{
    if (m_eventDebounce) {
        return;  // joins the pending request
    }
    m_eventDebounce = platform::TaskHandle();
    refreshSoon(this, *m_eventDebounce);
}

QCoro::Task<> HerdrClient::refreshSoon(QPointer<HerdrClient> hub, platform::TaskHandle task)
{
    const bool slept = co_await task.sleep(refreshDelay);
    task.markFinished();
    if (!slept || task.isCancelled() || !hub) {
        co_return;
    }
    // Cleared before the yield: a request from here on schedules the next refresh.
    if (hub->m_eventDebounce == task) {
        hub->m_eventDebounce.reset();
    }
    if (hub->m_refreshContinuation) {
        hub->m_refreshContinuation->yield();
    }
}

void HerdrClient::updateEventStreams()
{
    const QStringList sessions = m_eventTasks.keys();
    for (const QString& session : sessions) {
        if (!m_socketPaths.contains(session)) {
            m_eventTasks.take(session).cancel();
            m_eventKeys.remove(session);
        }
    }
    for (auto entry = m_socketPaths.cbegin(); entry != m_socketPaths.cend(); ++entry) {
        const QString& session = entry.key();
        const QString& path = entry.value();
        QStringList panes;
        for (const HerdrAgent& agent : std::as_const(m_agents)) {
            if (agent.session == session) {
                panes.append(agent.paneID);
            }
        }
        std::sort(panes.begin(), panes.end());
        const QString key = streamKey(path, panes);
        if (const auto known = m_eventKeys.constFind(session); known != m_eventKeys.cend() && *known == key) {
            continue;  // current
        }
        if (const auto running = m_eventTasks.constFind(session); running != m_eventTasks.cend()) {
            running->cancel();
        }
        m_eventKeys.insert(session, key);
        const platform::TaskHandle task;
        m_eventTasks.insert(session, task);
        eventStream(this, session, path, m_apiProtocol, panes, m_generation, task);
    }
}

QCoro::Task<> HerdrClient::eventStream(QPointer<HerdrClient> hub, QString session, QString path, int protocol,
                                       QStringList panes, QUuid generation, platform::TaskHandle task)
{
    // Called once the subscription is in place and then once per event, on this thread.
    const auto receive = [hub, generation] {
        if (hub && hub->isCurrent(generation)) {
            hub->requestRefresh();
        }
    };
    const Status ended = co_await HerdrSocket::events(path, protocol, panes, receive, task.token());
    task.markFinished();
    // A failed stream loses its key, so the next pass starts it again; its finished task stays counted.
    if (!ended && hub && hub->isCurrent(generation) && !task.isCancelled()) {
        hub->m_eventKeys.remove(session);
    }
}
