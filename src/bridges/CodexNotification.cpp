/*
 * Turns one raw JSON message into a typed notification, or into nothing when it is of no interest
 * or malformed. The read checks the envelope first, then picks a branch by method name, and each
 * branch fills only the fields of its own kind. Nothing is kept between calls.
 */
#include "bridges/CodexNotification.h"

#include "platform/JsonWriter.h"

#include <QJsonDocument>

std::optional<CodexNotification> CodexNotification::read(const QByteArray& message)
{
    // Bytes that do not parse give an empty object here, so the type checks below reject them
    // without a separate parse check.
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    const QJsonValue method = object.value(QLatin1String("method"));
    const QJsonValue paramsValue = object.value(QLatin1String("params"));
    const QJsonObject params = paramsValue.toObject();
    const QJsonValue thread = params.value(QLatin1String("threadId"));
    if (!method.isString() || !paramsValue.isObject() || !thread.isString()) {
        return std::nullopt;
    }
    const QString name = method.toString();
    CodexNotification notification;
    notification.threadID = thread.toString();
    if (name == QLatin1String("serverRequest/resolved")) {
        // Kept as JSON text because an id may be a number or a string: 7 and "7" stay different.
        const auto wireID = platform::JsonWriter::writeFragment(params.value(QLatin1String("requestId")));
        if (!wireID) {
            return std::nullopt;
        }
        notification.kind = Kind::requestResolved;
        notification.requestID = *wireID;
        return notification;
    }
    if (name == QLatin1String("item/started") || name == QLatin1String("item/updated")
        || name == QLatin1String("item/completed")) {
        const QJsonObject item = params.value(QLatin1String("item")).toObject();
        // The filter runs first, so items of other types are never serialized.
        const auto json = isKeptItem(item) ? platform::JsonWriter::writeFragment(item) : std::nullopt;
        if (!json) {
            return std::nullopt;
        }
        notification.kind = Kind::item;
        notification.itemID = item.value(QLatin1String("id")).toString();
        notification.item = *json;
        return notification;
    }
    if (name == QLatin1String("thread/closed")) {
        notification.kind = Kind::threadClosed;
        return notification;
    }
    if (name == QLatin1String("turn/completed")) {
        // A missing turn reads as an empty object, whose id is undefined and fails the string
        // check.
        const QJsonValue turnID = params.value(QLatin1String("turn")).toObject().value(QLatin1String("id"));
        if (!turnID.isString()) {
            return std::nullopt;
        }
        notification.kind = Kind::turnCompleted;
        notification.turnID = turnID.toString();
        return notification;
    }
    return std::nullopt;
}

bool CodexNotification::isKeptItem(const QJsonObject& item)
{
    // A type that is missing or not a string becomes an empty string and matches neither name.
    const QString type = item.value(QLatin1String("type")).toString();
    return (type == QLatin1String("commandExecution") || type == QLatin1String("fileChange"))
        && item.value(QLatin1String("id")).isString();
}

std::optional<QString> CodexNotification::turnOf(const QByteArray& payload)
{
    const QJsonValue own = QJsonDocument::fromJson(payload).object().value(QLatin1String("turnId"));
    return own.isString() ? std::optional<QString>(own.toString()) : std::nullopt;
}
