#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// What is known about a conversation's branch, model and reasoning effort; all none when nothing is.
struct AgentSessionDetails {
    std::optional<QString> branch;
    std::optional<QString> model;
    std::optional<QString> effort;

    bool operator==(const AgentSessionDetails&) const = default;
    [[nodiscard]] bool isEmpty() const { return !branch && !model && !effort; }
};

Q_DECLARE_METATYPE(AgentSessionDetails)
