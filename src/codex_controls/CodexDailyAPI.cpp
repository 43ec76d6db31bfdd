/*
 * Carries requests to the app server: call() turns the parameters into bytes, has callNow() do the
 * blocking socket work on a background thread, and parses the bytes that come back. Methods found
 * in the `changes` table first pass preflight() on the same connection; others are sent straight
 * away. Each step returns its failure at once, so the caller sees the first one met. input() and
 * pretty() stand apart from this path and only shape values.
 */
#include "codex_controls/CodexDailyAPI.h"

#include "bridges/CodexLocalServer.h"
#include "hub/HerdrProtocol.h"
#include "platform/Background.h"
#include "platform/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace CodexDailyAPI {

namespace {

// What preflight() demands before `method` is sent. With both flags false it still makes sure the
// server returns the conversation named in `threadId`.
struct Change {
    const char* method;
    bool needsDirectInput;
    bool needsIdle;
};

// Both changesConversation() and callNow() look methods up here, so a changing method missing from
// this table would be sent without being read back.
constexpr Change changes[] = {
    {"thread/queue/add", true, false},
    {"thread/queue/update", false, false},
    {"thread/queue/delete", false, false},
    {"thread/queue/reorder", false, false},
    {"thread/queue/start", true, false},
    {"turn/interrupt", false, false},
    {"turn/steer", true, false},
    {"thread/settings/update", false, false},
    {"thread/archive", false, true},
    {"thread/backgroundTerminals/terminate", false, false},
};

const Change* changeFor(const QString& method)
{
    for (const Change& change : changes) {
        if (method == QLatin1String(change.method)) {
            return &change;
        }
    }
    return nullptr;
}

Result<QJsonObject> parsedObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return HerdrProtocol::failure(error.errorString());
    }
    // Valid JSON that is not an object, such as `[1]`, becomes an empty object here, not a
    // failure.
    return document.object();
}

// Reads the conversation back and refuses a change it cannot take.
Status preflight(CodexLocalServer::Connection& connection, const Change& change, const QJsonObject& params)
{
    // Tested before the read, so a missing or malformed ID fails without a round trip.
    const QJsonValue threadID = params.value(QLatin1String("threadId"));
    if (!threadID.isString() || !CodexLocalServer::isConversationID(threadID.toString())) {
        return HerdrProtocol::failure(QStringLiteral("An exact conversation ID is required."));
    }
    const QString id = threadID.toString();
    // The checks below use only the ID, `canAcceptDirectInput` and `status`, so the turns are not
    // requested.
    const QJsonObject readParams{{QStringLiteral("threadId"), id}, {QStringLiteral("includeTurns"), false}};
    const Result<QJsonObject> read = connection.call(QStringLiteral("thread/read"), readParams);
    if (!read) {
        return read.failure();
    }
    const QJsonValue thread = read->value(QLatin1String("thread"));
    const QJsonValue readID = thread.toObject().value(QLatin1String("id"));
    if (!thread.isObject() || !readID.isString() || readID.toString() != id) {
        return HerdrProtocol::failure(QStringLiteral("Codex returned a different conversation."));
    }
    const QJsonObject object = thread.toObject();
    // Only a JSON true passes: a missing field or the text "true" is refused.
    if (change.needsDirectInput && object.value(QLatin1String("canAcceptDirectInput")) != QJsonValue(true)) {
        return HerdrProtocol::failure(QStringLiteral("This conversation is not accepting direct input."));
    }
    const QJsonValue status = object.value(QLatin1String("status"));
    // The default is the other way round here: a missing status, or one that is not an object,
    // does not block; only the type "active" does.
    if (change.needsIdle && status.isObject()
        && status.toObject().value(QLatin1String("type")) == QJsonValue(QStringLiteral("active"))) {
        return HerdrProtocol::failure(QStringLiteral("Stop the running response before archiving."));
    }
    return Done{};
}

} // namespace

bool changesConversation(const QString& method)
{
    return changeFor(method) != nullptr;
}

Result<QByteArray> callNow(QString method, QByteArray params, QString socket)
{
    const auto opened = CodexLocalServer::Connection::open(socket);
    if (!opened) {
        return opened.failure();
    }
    CodexLocalServer::Connection& connection = *opened.value();
    const Result<QJsonObject> sent = parsedObject(params);
    if (!sent) {
        return sent.failure();
    }
    // Has to come before the call below, since a refusal must leave the conversation untouched.
    if (const Change* change = changeFor(method)) {
        const Status checked = preflight(connection, *change, *sent);
        if (!checked) {
            return checked.failure();
        }
    }
    const Result<QJsonObject> result = connection.call(method, *sent);
    if (!result) {
        return result.failure();
    }
    return platform::JsonWriter::write(*result);
}

// The arguments are taken by value so that the coroutine's frame owns them while it is suspended;
// references could dangle by then.
QCoro::Task<Result<QJsonObject>> call(QString method, QJsonObject params, QString socket)
{
    const QByteArray bytes = platform::JsonWriter::write(params);
    const Result<QByteArray> reply = co_await platform::inBackground(&callNow, method, bytes, socket);
    if (!reply) {
        co_return reply.failure();
    }
    co_return parsedObject(*reply);
}

QJsonArray input(const QString& text)
{
    return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                  {QStringLiteral("text"), text},
                                  {QStringLiteral("text_elements"), QJsonArray{}}}};
}

QString pretty(const QJsonValue& value)
{
    if (value.isObject()) {
        // Indented output ends in a newline, which trimmed() removes.
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)).trimmed();
    }
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)).trimmed();
    }
    // Returned without JSON quotes or escapes, unlike a text nested in an object or array.
    if (value.isString()) {
        return value.toString();
    }
    // Numbers, booleans and null end up here; if the writer yields nothing, the text is empty.
    return QString::fromUtf8(platform::JsonWriter::writeFragment(value).value_or(QByteArray()));
}

} // namespace CodexDailyAPI
