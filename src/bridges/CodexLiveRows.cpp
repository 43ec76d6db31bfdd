// A live conversation of the Codex app server as an agent row: pure, so that it can be checked on any reply.
#include "bridges/CodexLive.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace CodexLive {

namespace {

const QString liveSession = QStringLiteral("codex-live");

std::optional<QString> stateOf(const QJsonObject& status)
{
    const QString type = status.value(QLatin1String("type")).toString();
    if (type == QLatin1String("idle")) {
        return QStringLiteral("idle");
    }
    if (type == QLatin1String("systemError")) {
        return QStringLiteral("unknown");
    }
    if (type != QLatin1String("active")) {
        return std::nullopt;
    }
    const QJsonArray flags = status.value(QLatin1String("activeFlags")).toArray();
    const bool allTexts = std::all_of(flags.begin(), flags.end(), [](const QJsonValue& flag) { return flag.isString(); });
    if (allTexts) {
        for (const QJsonValue& flag : flags) {
            const QString lowered = flag.toString().toLower();
            for (const char* word : {"wait", "approval", "input", "permission"}) {
                if (lowered.contains(QLatin1String(word))) {
                    return QStringLiteral("blocked");
                }
            }
        }
    }
    return QStringLiteral("working");
}

// Codex's ids begin with their creation time, so conversations started within a minute share their first
// digits; their last ones are random and tell them apart.
QString fallbackTitle(const QString& conversation) { return QStringLiteral("Codex · ") + conversation.right(8); }

} // namespace

std::optional<HerdrAgent> agent(const QJsonObject& thread)
{
    const QJsonValue id = thread.value(QLatin1String("id"));
    if (!id.isString() || !CodexLocalServer::isConversationID(id.toString())) {
        return std::nullopt;
    }
    // A helper conversation the server keeps for itself, with nothing of its own to show or join.
    if (thread.value(QLatin1String("ephemeral")).toBool(false)) {
        return std::nullopt;
    }
    const QJsonValue parent = thread.value(QLatin1String("parentThreadId"));
    if (!parent.isUndefined() && !parent.isNull()) {
        return std::nullopt;
    }
    const QJsonValue status = thread.value(QLatin1String("status"));
    if (!status.isObject() || !status.toObject().value(QLatin1String("type")).isString()) {
        return std::nullopt;
    }
    const std::optional<QString> state = stateOf(status.toObject());
    const QJsonValue cwd = thread.value(QLatin1String("cwd"));
    if (!state || !cwd.isString()) {
        return std::nullopt;
    }
    const QString conversation = id.toString();
    const QJsonValue name = thread.value(QLatin1String("name"));
    const QString trimmedName = name.isString() ? name.toString().trimmed() : QString();
    const QJsonValue direct = thread.value(QLatin1String("canAcceptDirectInput"));

    HerdrAgent row;
    row.acceptsDirectInput = direct.isBool() && direct.toBool();
    row.herdrOwned = false;
    row.paneID = conversation;
    row.session = liveSession;
    row.transcriptReference = conversation;
    row.transcriptKind = QStringLiteral("id");
    row.title = trimmedName.isEmpty() ? fallbackTitle(conversation) : trimmedName;
    row.provider = QStringLiteral("codex");
    row.state = *state;
    row.context = cwd.toString();
    return row;
}

QHash<QString, QString> watched(const QList<HerdrAgent>& rows)
{
    QHash<QString, QString> conversations;
    for (const HerdrAgent& row : rows) {
        conversations.insert(row.paneID, row.state + QLatin1Char('\n') + row.title);
    }
    return conversations;
}

} // namespace CodexLive
