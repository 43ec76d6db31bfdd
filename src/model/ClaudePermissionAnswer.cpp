/*
 * Turns the user's answer into the JSON that a Claude Code hook returns, and into a short name for
 * analytics. The answer holds only what the user decided; the tool input, the questions and the
 * offered rules come from the request, so output() must get the request that was answered. Each
 * kind fills a `decision` object, which is then wrapped in the common envelope.
 */
#include "model/ClaudePermissionAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString declined = QStringLiteral("The user declined this in Skelbrune.");

QJsonObject toolInput(const ClaudePermissionRequest& request)
{
    // Absent or unreadable input becomes an empty object, to which answers can still be added.
    return request.input ? QJsonDocument::fromJson(*request.input).object() : QJsonObject();
}

QJsonObject answersObject(const ClaudePermissionRequest& request, const QHash<QString, QStringList>& chosen)
{
    QJsonObject answers;
    for (const ClaudePermissionRequest::Question& question : request.questions) {
        // A question without an entry in `chosen` gives an empty list and is left out. Entries
        // whose text matches no question of the request are ignored.
        const QStringList labels = chosen.value(question.question);
        if (labels.isEmpty()) {
            continue;
        }
        // The shape follows the question, not the number of labels: one label "A" becomes ["A"]
        // for a multi-select question and "A" otherwise.
        answers.insert(question.question,
                       question.multiSelect ? QJsonValue(QJsonArray::fromStringList(labels)) : QJsonValue(labels.first()));
    }
    return answers;
}

} // namespace

QString ClaudePermissionAnswer::analyticsName() const
{
    switch (kind) {
    case Kind::deny:
        // Presence counts, not content: an empty message is still a redirect.
        return message ? QStringLiteral("redirect") : QStringLiteral("deny");
    case Kind::answers:
        return QStringLiteral("question");
    case Kind::allow:
        return QStringLiteral("allow");
    case Kind::allowAlways:
        return QStringLiteral("allow_always");
    }
    return {};
}

QJsonObject ClaudePermissionAnswer::output(const ClaudePermissionRequest& request) const
{
    QJsonObject decision;
    switch (kind) {
    case Kind::deny:
        decision.insert(QStringLiteral("behavior"), QStringLiteral("deny"));
        decision.insert(QStringLiteral("message"), message.value_or(declined));
        // A plain refusal interrupts the agent, while one with a message lets it go on and follow
        // the message.
        decision.insert(QStringLiteral("interrupt"), !message.has_value());
        break;
    case Kind::answers: {
        // Starts from the tool's own input so that its other fields are returned along with the
        // answers.
        QJsonObject input = toolInput(request);
        input.insert(QStringLiteral("answers"), answersObject(request, answers));
        decision.insert(QStringLiteral("behavior"), QStringLiteral("allow"));
        decision.insert(QStringLiteral("updatedInput"), input);
        break;
    }
    case Kind::allowAlways:
        // Adds the rules first, then falls through for the shared "allow". Without a usable rule
        // array this answer equals a single allow.
        if (request.suggestions) {
            const QJsonDocument rules = QJsonDocument::fromJson(*request.suggestions);
            if (rules.isArray()) {
                decision.insert(QStringLiteral("updatedPermissions"), rules.array());
            }
        }
        [[fallthrough]];
    case Kind::allow:
        decision.insert(QStringLiteral("behavior"), QStringLiteral("allow"));
        break;
    }
    return {{QStringLiteral("hookSpecificOutput"),
             QJsonObject{{QStringLiteral("hookEventName"), QStringLiteral("PermissionRequest")},
                         {QStringLiteral("decision"), decision}}}};
}
