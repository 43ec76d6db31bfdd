#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One message of a conversation.
struct AgentTranscriptMessage {
    QString id;
    QString role;
    QString text;
    std::optional<QString> timestamp;  // as the file wrote it, unparsed

    bool operator==(const AgentTranscriptMessage&) const = default;
};

Q_DECLARE_METATYPE(AgentTranscriptMessage)
