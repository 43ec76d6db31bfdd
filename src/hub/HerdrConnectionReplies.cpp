/*
 * Turns two kinds of JSON program output into values the hub can use: a protocol number and a
 * table of session sockets. The two functions share no state and differ in how they treat bad
 * input. The schema reader reports a failure, while the socket reader leaves out what it cannot
 * use, down to an empty table.
 */
#include "hub/HerdrConnectionReplies.h"

#include "model/HerdrProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <climits>
#include <cmath>

namespace HerdrConnectionReplies {

Result<int> readSchema(const QByteArray& reply)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return HerdrProtocol::unreadable(parseError);
    }
    const QJsonObject schema = document.object();
    const QJsonValue protocol = schema.value(QLatin1String("protocol"));
    const double number = protocol.toDouble();
    const bool whole = protocol.isDouble() && number == std::floor(number) && std::abs(number) <= INT_MAX;
    if (!document.isObject() || !schema.contains(QLatin1String("schemas")) || !whole) {
        return HerdrProtocol::failure(QStringLiteral("Unsupported Herdr schema document. Update Herdr and try again."));
    }
    return static_cast<int>(number);
}

QHash<QString, QString> readSocketPaths(const QByteArray& reply, const QStringList& visible)
{
    QHash<QString, QString> paths;
    const Result<QJsonObject> payload = HerdrProtocol::result(reply);
    if (!payload) {
        return paths;
    }
    // A socket that two sessions name belongs surely to neither: its events could be the other's.
    QHash<QString, QString> namedBy;
    QSet<QString> shared;
    const QJsonArray sessions = payload->value(QLatin1String("sessions")).toArray();
    for (const QJsonValue& value : sessions) {
        const QJsonObject record = value.toObject();
        const QJsonValue name = record.value(QLatin1String("name"));
        const QJsonValue path = record.value(QLatin1String("socket_path"));
        if (!name.isString() || !path.isString()) {
            continue;
        }
        // Compared before the visibility filter, so a hidden session can also make a path shared.
        // With records A and B both naming /s, the second finds A here and marks /s; a repeated
        // record of A does not.
        const auto known = namedBy.constFind(path.toString());
        if (known != namedBy.cend() && *known != name.toString()) {
            shared.insert(path.toString());
        }
        namedBy.insert(path.toString(), name.toString());
        if (visible.contains(name.toString()) && path.toString().startsWith(QLatin1Char('/'))) {
            paths.insert(name.toString(), path.toString());
        }
    }
    // Removal waits for the end of the loop because a conflicting record may come after the path
    // was already entered.
    paths.removeIf([&shared](const auto& entry) { return shared.contains(entry.value()); });
    return paths;
}

} // namespace HerdrConnectionReplies
