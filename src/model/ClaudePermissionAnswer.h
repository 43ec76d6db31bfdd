#pragma once

#include "model/ClaudePermissionRequest.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The user's answer to a Claude Code permission request or question, and the hook output it becomes.
struct ClaudePermissionAnswer {
    enum class Kind {
        deny,         // declined; with a message when the user said what to do instead
        answers,      // chose options of a question request
        allow,        // allowed once
        allowAlways,  // allowed and took the offered rules for the future
    };

    Kind kind = Kind::deny;
    std::optional<QString> message;       // deny only
    QHash<QString, QStringList> answers;  // question text to chosen labels; answers only

    [[nodiscard]] static ClaudePermissionAnswer deny(std::optional<QString> message = std::nullopt)
    {
        return {Kind::deny, std::move(message), {}};
    }
    [[nodiscard]] static ClaudePermissionAnswer chosen(QHash<QString, QStringList> answers)
    {
        return {Kind::answers, std::nullopt, std::move(answers)};
    }
    [[nodiscard]] static ClaudePermissionAnswer allow() { return {Kind::allow, std::nullopt, {}}; }
    [[nodiscard]] static ClaudePermissionAnswer allowAlways() { return {Kind::allowAlways, std::nullopt, {}}; }

    // The "answer" property of the "prompt_answered" event.
    [[nodiscard]] QString analyticsName() const;
    // The whole hook output: {"hookSpecificOutput": {"hookEventName": "PermissionRequest", "decision": …}}.
    [[nodiscard]] QJsonObject output(const ClaudePermissionRequest& request) const;
};
