// The texts the Codex controls show of the server's queue items and saved conversations: pure, so that
// they can be checked on any reply.
#include "codex_state/CodexControlsState.h"

#include <QJsonArray>

QString CodexControlsState::queueRowText(const QJsonObject& item)
{
    QStringList pieces;
    for (const QJsonValue& value : item.value(QLatin1String("input")).toArray()) {
        const QJsonObject part = value.toObject();
        const QJsonValue text = part.value(QLatin1String("text"));
        const QJsonValue path = part.value(QLatin1String("path"));
        if (text.isString()) {
            pieces.append(text.toString());
        } else if (path.isString()) {
            pieces.append(path.toString());
        }
    }
    return pieces.join(QLatin1Char('\n'));
}

QString CodexControlsState::sessionID(const QJsonObject& entry)
{
    const QJsonValue id = entry.value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

QString CodexControlsState::sessionTitle(const QJsonObject& entry)
{
    for (const char* key : {"name", "preview"}) {
        const QJsonValue text = entry.value(QLatin1String(key));
        if (text.isString()) {
            return text.toString();
        }
    }
    return sessionID(entry);
}
