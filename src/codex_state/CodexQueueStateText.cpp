// The texts the Queue tab shows of the server's queue items: pure, so that they can be checked on any reply.
#include "codex_state/CodexQueueState.h"

#include <QJsonArray>

QString CodexQueueState::queueID(const QJsonObject& item)
{
    const QJsonValue id = item.value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

QString CodexQueueState::queueRowText(const QJsonObject& item)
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
