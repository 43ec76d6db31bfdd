/*
 * Reads the entries and the continuation cursor out of one page of a list reply, treating
 * malformed values as absent.
 */
#include "codex_state/CodexPages.h"

#include <QJsonArray>

namespace CodexPages {

QList<QJsonObject> data(const QJsonObject& page)
{
    const QJsonValue data = page.value(QLatin1String("data"));
    QList<QJsonObject> objects;
    for (const QJsonValue& entry : data.toArray()) {
        // One entry of another type discards the whole page: [{…}, 5] yields no objects, not one.
        if (!entry.isObject()) {
            return {};
        }
        objects.append(entry.toObject());
    }
    return objects;
}

std::optional<QString> nextCursor(const QJsonObject& page)
{
    const QJsonValue cursor = page.value(QLatin1String("nextCursor"));
    return cursor.isString() ? std::optional<QString>(cursor.toString()) : std::nullopt;
}

} // namespace CodexPages
