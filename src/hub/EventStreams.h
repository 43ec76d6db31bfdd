#pragma once

#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "platform/TaskHandle.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Event-driven refreshes: one event stream per Herdr session with a socket, each asking for a refresh
// on every pane event; requests within 0.1 s join into one pass of the connection. Main thread only;
// part of HerdrClient.
class EventStreams final {
public:
    // A session whose streams keep failing waits before its next one: nothing after the first failure,
    // then firstRetryDelay, doubling up to retryDelayLimit. A subscription that lasted retryDelayLimit
    // counts as healthy again. Without this, a socket that takes the subscription and then drops it
    // would be reopened at every pass, and each subscription asks for another pass.
    static constexpr platform::Millis firstRetryDelay{1000};
    static constexpr platform::Millis retryDelayLimit{30000};

    explicit EventStreams(HerdrClient& hub) : m_hub(hub) {}
    ~EventStreams() { stop(); }
    EventStreams(const EventStreams&) = delete;
    EventStreams& operator=(const EventStreams&) = delete;

    // After each published pass: starts, restarts or ends streams so that each session with a socket
    // has one stream subscribed to its current panes.
    void update(const QHash<QString, QString>& socketPaths, const QList<HerdrAgent>& agents, int protocol,
                const QUuid& generation);
    // Ends every stream and a pending refresh.
    void stop();
    // Every session with a socket has a stream whose subscription is in place; until then (no stream,
    // one starting, failed or waiting to retry) the heartbeat asks every 2 s.
    [[nodiscard]] bool allLive() const { return !m_tasks.isEmpty() && m_live.size() == m_tasks.size(); }
    // Asks the connection for a pass soon; requests within 0.1 s join.
    void requestRefresh();

private:
    [[nodiscard]] static EventStreams& of(const HubTask& task);
    static QCoro::Task<> eventStream(HubTask task, QString session, QString path, int protocol, QStringList panes,
                                     platform::Millis delay);
    static QCoro::Task<> refreshSoon(HubTask task);
    // Counts a failed stream of `session`; `subscribed` is when its subscription was in place, if it was.
    void failed(const QString& session, const std::optional<QDateTime>& subscribed);
    [[nodiscard]] platform::Millis retryDelay(const QString& session) const;
    // Records whether `session`'s stream is subscribed.
    void setLive(const QString& session, bool live);
    // A session lost its subscription since every one was subscribed: the heartbeat asks every 2 s again.
    void quickenIfGap(bool wasAllLive);

    HerdrClient& m_hub;
    QHash<QString, platform::TaskHandle> m_tasks;
    QHash<QString, QString> m_keys;
    QHash<QString, int> m_failures;  // failures in a row, per session
    QSet<QString> m_live;            // sessions whose current stream is subscribed
    std::optional<platform::TaskHandle> m_debounce;
};
