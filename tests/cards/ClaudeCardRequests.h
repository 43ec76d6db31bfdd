/*
 * Builds the requests that the Claude Code card tests show and records the answers the cards give
 * back. `permission` fills the common fields, and `questions` starts from it and swaps the tool,
 * so a request from either one has the id "r1".
 */
#pragma once

#include "model/ClaudePermissionAnswer.h"
#include "model/ClaudePermissionRequest.h"

#include <QList>

// Small request builders and an answer spy for the Claude Code card tests.
namespace ClaudeCardRequests {

inline ClaudePermissionRequest permission(const QString& title, const QString& detail = {}, const QStringList& rules = {})
{
    ClaudePermissionRequest request;
    request.id = QStringLiteral("r1");
    request.tool = QStringLiteral("Bash");
    request.title = title;
    request.detail = detail;
    request.alwaysRules = rules;
    return request;
}

inline ClaudePermissionRequest::Question question(const QString& text, const QStringList& labels, bool multi = false,
                                                  const QString& header = {})
{
    ClaudePermissionRequest::Question question{text, header, {}, multi};
    // Each option's description is derived from its label: "npm" comes with "About npm".
    for (const QString& label : labels) {
        question.options.append({label, QStringLiteral("About ") + label});
    }
    return question;
}

inline ClaudePermissionRequest questions(QList<ClaudePermissionRequest::Question> list)
{
    ClaudePermissionRequest request = permission(QStringLiteral("Answer questions"));
    request.tool = QStringLiteral("AskUserQuestion");
    request.questions = std::move(list);
    return request;
}

// Text as shown, without the isolation marks around outside text.
inline QString unisolated(QString text)
{
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}

struct AnswerSpy {
    QList<ClaudePermissionAnswer> answers;
    auto action()
    {
        // The closure holds a pointer to this spy, so the spy must stay in place and outlive
        // whatever was given the closure.
        return [this](const ClaudePermissionAnswer& answer) { answers.append(answer); };
    }
};

} // namespace ClaudeCardRequests
