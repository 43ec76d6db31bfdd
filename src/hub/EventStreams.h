#pragma once

#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "platform/TaskHandle.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Event-driven refreshes: one event stream per Herdr session with a socket, each asking for a refresh
// on every pane event; requests within 0.1 s join into one pass of the connection. Main thread only;
// part of HerdrClient.
class EventStreams final {
public:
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
    // No stream runs (the heartbeat then asks more often).
    [[nodiscard]] bool isEmpty() const { return m_tasks.isEmpty(); }
    // Asks the connection for a pass soon; requests within 0.1 s join.
    void requestRefresh();

private:
    [[nodiscard]] static EventStreams& of(const HubTask& task);
    static QCoro::Task<> eventStream(HubTask task, QString session, QString path, int protocol, QStringList panes);
    static QCoro::Task<> refreshSoon(HubTask task);

    HerdrClient& m_hub;
    QHash<QString, platform::TaskHandle> m_tasks;
    QHash<QString, QString> m_keys;
    std::optional<platform::TaskHandle> m_debounce;
};
