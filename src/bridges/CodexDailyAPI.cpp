/*
 * Sends one method call to the Codex app server over a connection opened for it, and turns JSON
 * into message input or readable text. The coroutine call moves the work to a pool thread, where
 * callNow opens the connection, runs preflight for methods that change a conversation, and then
 * sends the request. The method lists decide both what is checked beforehand and how a lost answer
 * is reported, so a new method that changes something has to be entered in the right one.
 */
#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexDailyAPIBlocking.h"

#include "bridges/CodexLocalServer.h"
#include "model/HerdrProtocol.h"
#include "platform/Background.h"

#include <QJsonDocument>
#include <QSet>

namespace CodexDailyAPI {

namespace {

using HerdrProtocol::failure;

// Each method here must also be in changesConversation, because preflight, the only user of this
// list, runs for those alone.
bool needsDirectInput(const QString& method)
{
    return method == QLatin1String("thread/queue/add") || method == QLatin1String("thread/queue/start")
        || method == QLatin1String("turn/steer");
}

// Reads the conversation back on `connection` and refuses what it cannot take.
Status preflight(CodexLocalServer::Connection& connection, const QString& method, const QJsonObject& params)
{
    const QJsonValue given = params.value(QLatin1String("threadId"));
    // Checked before anything is sent, so a missing or malformed ID costs no request.
    if (!given.isString() || !CodexLocalServer::isConversationID(given.toString())) {
        return failure("An exact conversation ID is required.");
    }
    const QString thread = given.toString();
    const Result<QJsonObject> read = connection.call(
        QStringLiteral("thread/read"), QJsonObject{{QStringLiteral("threadId"), thread}, {QStringLiteral("includeTurns"), false}});
    if (!read) {
        return read.failure();
    }
    const QJsonValue found = read->value(QLatin1String("thread"));
    const QJsonValue foundID = found.toObject().value(QLatin1String("id"));
    // The answer must carry the very ID that was asked for, otherwise the change could rest on
    // another conversation's state.
    if (!found.isObject() || !foundID.isString() || foundID.toString() != thread) {
        return failure("Codex returned a different conversation.");
    }
    const QJsonObject conversation = found.toObject();
    // Only a literal true passes: a missing field or a value of another type compares unequal and
    // is refused.
    if (needsDirectInput(method) && conversation.value(QLatin1String("canAcceptDirectInput")) != QJsonValue(true)) {
        return failure("This conversation is not accepting direct input.");
    }
    if (method == QLatin1String("thread/archive")) {
        const QJsonValue status = conversation.value(QLatin1String("status"));
        // Only a status object of type "active" blocks archiving; a missing status or another type
        // lets it through.
        if (status.isObject() && status.toObject().value(QLatin1String("type")) == QJsonValue(QStringLiteral("active"))) {
            return failure("Stop the running response before archiving.");
        }
    }
    return Done{};
}

// A change the server makes without that reading: a rename, and bringing an archived conversation back.
bool changesUnchecked(const QString& method)
{
    return method == QLatin1String("thread/name/set") || method == QLatin1String("thread/unarchive");
}

} // namespace

bool changesConversation(const QString& method)
{
    static const QSet<QString> methods{
        QStringLiteral("thread/queue/add"),     QStringLiteral("thread/queue/update"),
        QStringLiteral("thread/queue/delete"),  QStringLiteral("thread/queue/reorder"),
        QStringLiteral("thread/queue/start"),   QStringLiteral("turn/interrupt"),
        QStringLiteral("turn/steer"),           QStringLiteral("thread/settings/update"),
        QStringLiteral("thread/archive"),       QStringLiteral("thread/backgroundTerminals/terminate"),
    };
    return methods.contains(method);
}

// The check and the change share one connection. Failures to open it or to pass preflight return
// as they are, since the change itself has not been sent by then.
Result<QJsonObject> callNow(const QString& method, const QJsonObject& params, const QString& socket,
                            CodexLocalServer::CancelFlag cancel)
{
    Result<std::unique_ptr<CodexLocalServer::Connection>> opened =
        CodexLocalServer::Connection::open(socket, std::move(cancel));
    if (!opened) {
        return opened.failure();
    }
    CodexLocalServer::Connection& connection = *opened.value();
    if (changesConversation(method)) {
        if (const Status checked = preflight(connection, method, params); !checked) {
            return checked.failure();
        }
    }
    Result<QJsonObject> answer = connection.call(method, params);
    // Sent without an answer: only a change can have been half done, and a refusal was answered.
    const bool change = changesConversation(method) || changesUnchecked(method);
    // A rename that fails with kind `other` becomes `uncertain`, as it may have taken effect,
    // while a "thread/read" failing the same way keeps its kind. Other kinds pass through
    // unchanged.
    if (!answer && change && answer.failure().kind == FailureKind::other) {
        Failure unanswered = answer.failure();
        unanswered.kind = FailureKind::uncertain;
        return unanswered;
    }
    return answer;
}

QCoro::Task<Result<QJsonObject>> call(QString method, QJsonObject params, QString socket,
                                      platform::CancelToken cancel)
{
    // Lives until the await is over, which keeps the token able to end the blocking call through
    // the flag.
    const CodexLocalServer::CancelLink link(std::move(cancel));
    Result<QJsonObject> result = co_await platform::inBackground(&callNow, std::move(method), std::move(params),
                                                                 std::move(socket), link.flag());
    co_return result;
}

// A list with one text item; the text goes in as given, blank or not.
QJsonArray input(const QString& text)
{
    return {QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                        {QStringLiteral("text"), text},
                        {QStringLiteral("text_elements"), QJsonArray{}}}};
}

QString pretty(const QJsonValue& value)
{
    // QJsonObject keeps its keys sorted, so indented output is sorted too.
    if (value.isObject()) {
        // toJson ends indented output with a line break, and chopped(1) drops it.
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)).chopped(1);
    }
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)).chopped(1);
    }
    if (value.isString()) {
        return value.toString();
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (value.isDouble()) {
        // Seventeen significant digits are enough to tell any two doubles apart, at the price of
        // longer text: 5 stays "5", but 0.1 becomes "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    }
    // Reached by null and by an undefined value, such as a key that was not found.
    return QStringLiteral("null");
}

} // namespace CodexDailyAPI
