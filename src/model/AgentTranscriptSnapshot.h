#pragma once

#include "model/AgentSessionDetails.h"
#include "model/AgentTranscriptMessage.h"

#include <QList>

// One conversation as read: its messages and what is known about its session.
struct AgentTranscriptSnapshot {
    QList<AgentTranscriptMessage> messages;
    AgentSessionDetails details;

    bool operator==(const AgentTranscriptSnapshot&) const = default;
};
