/*
 * Holds one message as a plain value, compared field by field and declared to Qt's meta-type
 * system for use in QVariant.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One message of a conversation.
struct AgentTranscriptMessage {
    QString id;
    QString role;
    QString text;
    std::optional<QDateTime> timestamp;

    bool operator==(const AgentTranscriptMessage&) const = default;
};

Q_DECLARE_METATYPE(AgentTranscriptMessage)
