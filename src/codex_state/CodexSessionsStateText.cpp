// The texts the Sessions tab shows of the server's saved conversations: pure, so that they can be checked on
// any reply.
#include "codex_state/CodexSessionsState.h"

QString CodexSessionsState::sessionID(const QJsonObject& entry)
{
    const QJsonValue id = entry.value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

QString CodexSessionsState::sessionTitle(const QJsonObject& entry)
{
    for (const char* key : {"name", "preview"}) {
        const QJsonValue text = entry.value(QLatin1String(key));
        if (text.isString()) {
            return text.toString();
        }
    }
    return sessionID(entry);
}
