#pragma once

#include <QJsonObject>
#include <QString>

// Where the engine records product events. The app hands its analytics in; a hub without one records
// nothing, and tests hand in a recorder. Main thread only.
class EventSink {
public:
    virtual ~EventSink() = default;

    // Records `event` with the caller's properties.
    virtual void record(const QString& event, const QJsonObject& properties) = 0;

    // Drops every event.
    [[nodiscard]] static EventSink& none();

    // What events say of an agent's provider: its catalogue id ("claude", "codex", …) in any case, else
    // "other". Herdr reports whatever name an agent gave itself; that text stays on this computer.
    [[nodiscard]] static QString agentName(const QString& provider);

protected:
    EventSink() = default;
    EventSink(const EventSink&) = default;
    EventSink& operator=(const EventSink&) = default;
};
