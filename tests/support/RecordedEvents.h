#pragma once

#include "services/EventSink.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// An event sink that keeps every event it is given, in order, for tests that check what the engine records.
class RecordedEvents final : public EventSink {
public:
    struct Event {
        QString name;
        QJsonObject properties;
    };

    void record(const QString& event, const QJsonObject& properties) override { events.append({event, properties}); }

    QList<Event> events;
};
