/*
 * Lists the conversations loaded in the Codex app server, reads the head of a conversation's
 * message queue, and queues new messages. Reading goes over the control socket: the coroutines
 * first look whether a server can be there at all, then run a blocking function on a pool thread
 * with one connection for all its calls. Queuing takes another path: it lists the conversations to
 * see that the target accepts input, then runs the codex program and looks for its
 * acknowledgement.
 */
#include "bridges/CodexLive.h"

#include "hub/CommandLineTools.h"
#include "model/HerdrAgent.h"
#include "model/HerdrProtocol.h"
#include "platform/Background.h"
#include "platform/ProcessRunner.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

namespace CodexLive {

namespace {

// The number of IDs asked for in one page of the loaded list; longer lists are followed by cursor
// in loadedIDs.
constexpr int pageSize = 100;
constexpr std::chrono::seconds queueTimeout{20};

} // namespace

// One request per page of IDs and then one per conversation, all on the same connection and in the
// server's order.
Result<QList<HerdrAgent>> listNow(CodexLocalServer::CancelFlag cancel)
{
    const auto opened = CodexLocalServer::Connection::open(CodexLocalServer::socketPath(), std::move(cancel));
    if (!opened) {
        return opened.failure();
    }
    CodexLocalServer::Connection& connection = *opened.value();
    const Result<QStringList> ids = loadedIDs(connection);
    if (!ids) {
        return ids.failure();
    }
    QList<HerdrAgent> rows;
    for (const QString& id : *ids) {
        const Result<QJsonObject> read = connection.call(
            QStringLiteral("thread/read"), QJsonObject{{QStringLiteral("threadId"), id}, {QStringLiteral("includeTurns"), false}});
        if (!read) {
            // One conversation the server will not read (gone since the list, say) leaves the others listed.
            if (CodexLocalServer::isErrorReply(read.failure())) {
                continue;
            }
            // Any failure that is not an error reply ends the whole listing, so the caller gets an
            // error and not a list cut short.
            return read.failure();
        }
        const QJsonValue thread = read->value(QLatin1String("thread"));
        const QJsonValue threadID = thread.toObject().value(QLatin1String("id"));
        // An answer for another ID fails the whole list, where an error reply skips just one row:
        // a mismatch means the answers can't be matched to the questions.
        if (!thread.isObject() || !threadID.isString() || threadID.toString() != id) {
            return HerdrProtocol::failure(QStringLiteral("Codex returned a different live conversation."));
        }
        // A conversation that yields no row is left out without an error.
        if (auto row = agent(thread.toObject())) {
            rows.append(std::move(*row));
        }
    }
    return rows;
}

QCoro::Task<Result<QList<HerdrAgent>>> list(platform::CancelToken cancel)
{
    // Most of the day no app server runs: one look at the socket's path says so, with no trip to a worker
    // thread and back every three seconds.
    if (CodexLocalServer::surelyAbsent(CodexLocalServer::socketPath())) {
        co_return HerdrProtocol::failure(CodexLocalServer::unavailable());
    }
    const CodexLocalServer::CancelLink link(std::move(cancel));
    Result<QList<HerdrAgent>> rows = co_await platform::inBackground(&listNow, link.flag());
    co_return rows;
}

namespace {

Result<Queue> readQueueNow(const QString& id, CodexLocalServer::CancelFlag cancel)
{
    const auto opened = CodexLocalServer::Connection::open(CodexLocalServer::socketPath(), std::move(cancel));
    if (!opened) {
        return opened.failure();
    }
    CodexLocalServer::Connection& connection = *opened.value();
    const Result<QJsonObject> read = connection.call(
        QStringLiteral("thread/read"), QJsonObject{{QStringLiteral("threadId"), id}, {QStringLiteral("includeTurns"), false}});
    if (!read) {
        return read.failure();
    }
    // Missing or mistyped parts become an empty object here, which below counts as not idle.
    const QJsonObject status = read->value(QLatin1String("thread")).toObject().value(QLatin1String("status")).toObject();
    // Only the first queued message matters to the result, so one is enough.
    const Result<QJsonObject> page = connection.call(
        QStringLiteral("thread/queue/list"), QJsonObject{{QStringLiteral("threadId"), id}, {QStringLiteral("limit"), 1}});
    if (!page) {
        return page.failure();
    }
    const QJsonArray queued = page->value(QLatin1String("data")).toArray();
    if (queued.isEmpty()) {
        return Queue{};
    }
    // The first message's ID is handed out only while the conversation is idle. With "m1" queued
    // and status "idle" the result carries "m1"; with status "active" it carries no ID.
    const bool idle = status.value(QLatin1String("type")) == QJsonValue(QStringLiteral("idle"));
    const QString first = queued.first().toObject().value(QLatin1String("id")).toString();
    return Queue{false, idle ? std::optional<QString>(first) : std::nullopt};
}

} // namespace

QCoro::Task<Result<Queue>> readQueue(QString id, platform::CancelToken cancel)
{
    // The same cheap look as in list, made before any worker thread is used.
    if (CodexLocalServer::surelyAbsent(CodexLocalServer::socketPath())) {
        co_return HerdrProtocol::failure(CodexLocalServer::unavailable());
    }
    const CodexLocalServer::CancelLink link(std::move(cancel));
    Result<Queue> read = co_await platform::inBackground(&readQueueNow, std::move(id), link.flag());
    co_return read;
}

// Follows the server's cursors until a page has none: the first request carries no cursor, each
// later one carries the "nextCursor" of the page before. Any bad page fails the whole call, so a
// caller never works with part of the list.
Result<QStringList> loadedIDs(CodexLocalServer::Connection& connection)
{
    QStringList ids;
    QSet<QString> seenCursors;
    std::optional<QString> cursor;
    for (;;) {
        QJsonObject params{{QStringLiteral("limit"), pageSize}};
        if (cursor) {
            params.insert(QStringLiteral("cursor"), *cursor);
        }
        const Result<QJsonObject> page = connection.call(QStringLiteral("thread/loaded/list"), params);
        if (!page) {
            return page.failure();
        }
        const QJsonValue data = page->value(QLatin1String("data"));
        const QJsonArray entries = data.toArray();
        // An empty array passes, since all_of holds for no elements; a single entry that is not a
        // conversation ID rejects the page.
        const bool valid = data.isArray() && std::all_of(entries.begin(), entries.end(), [](const QJsonValue& entry) {
            return entry.isString() && CodexLocalServer::isConversationID(entry.toString());
        });
        if (!valid) {
            return HerdrProtocol::failure(QStringLiteral("Unsupported Codex live-session response."));
        }
        for (const QJsonValue& entry : entries) {
            ids.append(entry.toString());
        }
        // Cleared on each round, so a page whose "nextCursor" is missing or not a string ends the
        // loop instead of asking for the old page again.
        cursor.reset();
        const QJsonValue next = page->value(QLatin1String("nextCursor"));
        if (next.isString()) {
            // A cursor seen before would lead back to a page already read, and the loop might
            // never end.
            if (seenCursors.contains(next.toString())) {
                return HerdrProtocol::failure(QStringLiteral("Codex repeated a session page."));
            }
            seenCursors.insert(next.toString());
            cursor = next.toString();
        }
        // Tested after each page, before the return, so the last page counts too. Exactly
        // loadedLimit IDs are accepted, one more is not.
        if (ids.size() > loadedLimit) {
            return HerdrProtocol::failure(QStringLiteral("Codex live-session list exceeded its limit."));
        }
        if (!cursor) {
            return ids;
        }
    }
}

namespace {

// The program's own acknowledgement, "Queued message <message id> for thread <id>.": a run that ends well
// without it (its help, another program's output) queued nothing.
bool acknowledged(const QByteArray& output, const QString& id)
{
    // The thread's ID is part of the match, so an acknowledgement for another conversation does
    // not count.
    const QString ending = QStringLiteral(" for thread ") + id;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        QString trimmed = line.trimmed();
        // One closing full stop is optional: "Queued message 7 for thread X." and the same line
        // without the stop both match for thread X.
        if (trimmed.endsWith(QLatin1Char('.'))) {
            trimmed.chop(1);
        }
        if (trimmed.startsWith(QLatin1String("Queued message ")) && trimmed.endsWith(ending)) {
            return true;
        }
    }
    return false;
}

} // namespace

Result<QStringList> queueArguments(const QString& id, const QString& text)
{
    // Trimming only decides whether the message is blank; the text is passed on with its own
    // spaces and line breaks.
    if (!CodexLocalServer::isConversationID(id) || text.trimmed().isEmpty()) {
        return HerdrProtocol::failure(QStringLiteral("A live conversation and message are required."));
    }
    return QStringList{QStringLiteral("queue"),    QStringLiteral("--remote"),
                       QStringLiteral("unix://") + CodexLocalServer::socketPath(),
                       QStringLiteral("--thread"), id,
                       // Glued: a message such as "- fix it" or "--help" must not read as an option.
                       QStringLiteral("--message=") + text};
}

QCoro::Task<Status> queue(QString id, QString text, platform::CancelToken cancel)
{
    // The token is handed to the listing and used up there. The program started below is bounded
    // by queueTimeout instead.
    const Result<QList<HerdrAgent>> rows = co_await list(std::move(cancel));
    if (!rows) {
        co_return rows.failure();
    }
    // paneID is compared with the conversation ID, so the row must be this conversation, take
    // direct input and be idle or working; an ID missing from the list is refused the same way.
    const bool accepting = std::any_of(rows->cbegin(), rows->cend(), [&id](const HerdrAgent& row) {
        return row.paneID == id && row.acceptsDirectInput
            && (row.agentState() == AgentState::idle || row.agentState() == AgentState::working);
    });
    if (!accepting) {
        co_return HerdrProtocol::failure(
            QStringLiteral("This Codex session is no longer accepting input. Your draft is kept."));
    }
    const std::optional<QString> program = CommandLineTools::find(QStringLiteral("codex"));
    if (!program) {
        co_return HerdrProtocol::failure(QStringLiteral("The Codex CLI is required to queue messages."));
    }
    const Result<QStringList> arguments = queueArguments(id, text);
    if (!arguments) {
        co_return arguments.failure();
    }
    platform::ProcessRequest request(*program, *arguments, CommandLineTools::environment(false), queueTimeout);
    const Result<QByteArray> output = co_await platform::runProgram(std::move(request));
    if (!output) {
        co_return output.failure();
    }
    // A run without an error is not enough: success is reported only when the output names this
    // conversation as queued.
    if (!acknowledged(*output, id)) {
        co_return HerdrProtocol::failure(QStringLiteral("Codex did not confirm that the message was queued."));
    }
    co_return Done{};
}

} // namespace CodexLive
