#include "hub/EventStreams.h"

#include "hub/HerdrConnection.h"
#include "hub/HerdrSocket.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr platform::Millis refreshDelay = 100ms;

// The socket path followed by the session's pane ids, sorted, so the order of the rows does not matter.
QString streamKey(const QString& path, const QStringList& panes)
{
    return (QStringList{path} + panes).join(QLatin1Char('|'));
}

} // namespace

EventStreams& EventStreams::of(const HubTask& task) { return *task.hub().m_streams; }

void EventStreams::stop()
{
    for (const auto& task : std::as_const(m_tasks)) {
        task.cancel();
    }
    m_tasks.clear();
    m_keys.clear();
    m_failures.clear();
    m_live.clear();
    platform::cancelAndClear(m_debounce);
}

void EventStreams::requestRefresh()
{
    if (m_debounce) {
        return;  // joins the pending request
    }
    m_debounce = platform::TaskHandle();
    refreshSoon(HubTask(m_hub, *m_debounce));
}

QCoro::Task<> EventStreams::refreshSoon(HubTask task)
{
    const bool slept = co_await task.sleep(refreshDelay);
    task.markFinished();
    if (!slept || task.stale()) {
        co_return;
    }
    // Cleared before the request: a request from here on schedules the next refresh.
    if (of(task).m_debounce == task.handle()) {
        of(task).m_debounce.reset();
    }
    task.hub().m_connection->requestPass();
}

void EventStreams::update(const QHash<QString, QString>& socketPaths, const QList<HerdrAgent>& agents, int protocol,
                          const QUuid& generation)
{
    const bool wasAllLive = allLive();
    const QStringList sessions = m_tasks.keys();
    for (const QString& session : sessions) {
        if (!socketPaths.contains(session)) {
            m_tasks.take(session).cancel();
            m_keys.remove(session);
            m_failures.remove(session);
            m_live.remove(session);
        }
    }
    for (auto entry = socketPaths.cbegin(); entry != socketPaths.cend(); ++entry) {
        const QString& session = entry.key();
        const QString& path = entry.value();
        QStringList panes;
        for (const HerdrAgent& agent : agents) {
            if (agent.session == session) {
                panes.append(agent.paneID);
            }
        }
        std::sort(panes.begin(), panes.end());
        const QString key = streamKey(path, panes);
        if (const auto known = m_keys.constFind(session); known != m_keys.cend() && *known == key) {
            continue;  // current
        }
        if (const auto running = m_tasks.constFind(session); running != m_tasks.cend()) {
            running->cancel();
        }
        m_keys.insert(session, key);
        const platform::TaskHandle task;
        m_tasks.insert(session, task);
        m_live.remove(session);
        eventStream(HubTask(m_hub, task, generation), session, path, protocol, panes, retryDelay(session));
    }
    quickenIfGap(wasAllLive);
}

void EventStreams::failed(const QString& session, const std::optional<QDateTime>& subscribed)
{
    const bool lasted = subscribed && subscribed->msecsTo(platform::now()) >= retryDelayLimit.count();
    int& failures = m_failures[session];
    failures = lasted ? 1 : std::min(failures + 1, 32);
}

void EventStreams::setLive(const QString& session, bool live)
{
    const bool wasAllLive = allLive();
    if (live) {
        m_live.insert(session);
    } else {
        m_live.remove(session);
    }
    quickenIfGap(wasAllLive);
}

void EventStreams::quickenIfGap(bool wasAllLive)
{
    // The heartbeat may be in its 30 s wait, which was chosen while every stream was subscribed.
    if (wasAllLive && !allLive()) {
        m_hub.m_connection->quickenHeartbeat();
    }
}

platform::Millis EventStreams::retryDelay(const QString& session) const
{
    const int failures = m_failures.value(session);
    if (failures <= 1) {
        return platform::Millis(0);
    }
    platform::Millis delay = firstRetryDelay;
    for (int step = 2; step < failures && delay < retryDelayLimit; ++step) {
        delay *= 2;
    }
    return std::min(delay, retryDelayLimit);
}

QCoro::Task<> EventStreams::eventStream(HubTask task, QString session, QString path, int protocol, QStringList panes,
                                        platform::Millis delay)
{
    if (delay.count() > 0) {
        const bool slept = co_await task.sleep(delay);
        if (!slept || task.stale()) {
            task.markFinished();
            co_return;
        }
    }
    // Called once the subscription is in place and then once per event, on this thread.
    const auto subscribed = std::make_shared<std::optional<QDateTime>>();
    const auto receive = [task, session, subscribed] {
        if (task.stale()) {
            return;
        }
        if (!*subscribed) {
            *subscribed = platform::now();
            of(task).setLive(session, true);
        }
        of(task).requestRefresh();
    };
    const Status ended = co_await HerdrSocket::events(path, protocol, panes, receive, task.token());
    task.markFinished();
    // A failed stream loses its key, so the next pass starts it again (after its retry delay); until it is
    // subscribed again the heartbeat asks every 2 s.
    if (!ended && !task.stale()) {
        of(task).m_keys.remove(session);
        of(task).failed(session, *subscribed);
        of(task).setLive(session, false);
    }
}
