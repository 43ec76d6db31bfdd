/*
 * Keeps a connection to the Codex app server on one background thread and turns what arrives there
 * into events for the callback. Each attempt gets a new epoch, and its connection is served in
 * repeated passes that join and leave conversations, read messages, then send queued answers.
 * Other threads change the shared fields under m_lock and write to a pipe that ends the loop's
 * wait. The Session lives on the worker thread's stack and needs no lock. A failed call or read
 * ends the connection, and the loop pauses before the next attempt.
 */
#include "bridges/CodexRequestWorker.h"

#include "bridges/CodexLive.h"
#include "bridges/CodexNotification.h"
#include "model/HerdrProtocol.h"
#include "platform/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace CodexRequestEvents;

const QString reconnecting = QStringLiteral("Codex controls reconnecting: ");

// A timeout of 0 makes this a look without waiting. A hang-up or error also counts as readable, so
// the read that follows reports it.
bool readableNow(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && entry.revents != 0;
}

} // namespace

const QString CodexRequestWorker::refusal =
    QStringLiteral("This request has changed or was already answered. Nothing was sent.");

// The state of one connection, touched only by the worker's thread.
struct CodexRequestWorker::Session {
    // Part of every request key, so an answer made for an earlier connection matches nothing here.
    QUuid epoch;
    CodexLocalServer::Connection& connection;
    QSet<QString> joined;
    // Set while the resume call runs, so that a request arriving before the join is confirmed is
    // still accepted.
    std::optional<QString> joining;
    QList<CodexRequest> pending;  // in arrival order, no two with one key
    // Keys whose answer was handed to the connection. The request itself stays in pending until
    // the server resolves it, so this is what stops a second answer.
    QSet<QString> answered;
    std::optional<Clock::time_point> lastJoin;
    struct Refusal {
        std::chrono::seconds wait{0};
        Clock::time_point retryAt;
        QString revision;  // what the listing said of the conversation when it was refused
    };
    QHash<QString, Refusal> refused;  // conversations whose join the server refused, and when to try again

    // The pointer goes into the pending list and is stale once that list changes; copy what is
    // needed before calling resolveWhere().
    [[nodiscard]] const CodexRequest* find(const QString& key) const
    {
        const auto found = std::find_if(pending.cbegin(), pending.cend(),
                                        [&key](const CodexRequest& request) { return request.id() == key; });
        return found == pending.cend() ? nullptr : &*found;
    }
};

CodexRequestWorker::CodexRequestWorker(QString socket, Emit report, RefusedWaits refusedWaits)
    : m_socket(std::move(socket)), m_emit(std::move(report)), m_refusedWaits(refusedWaits), m_cancel(std::make_shared<CodexLocalServer::Cancel>())
{
    // The read end must not block, since waitForWork() reads until the pipe is empty. If the pipe
    // cannot be made, both ends stay -1, poll() ignores them and changes are noticed when a wait
    // times out.
    if (::pipe2(m_wakePipe, O_CLOEXEC) == 0) {
        ::fcntl(m_wakePipe[0], F_SETFL, ::fcntl(m_wakePipe[0], F_GETFL) | O_NONBLOCK);
    }
}

CodexRequestWorker::~CodexRequestWorker()
{
    // The thread polls the pipe, so it has to end before the descriptors are closed.
    stop();
    for (const int fd : m_wakePipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void CodexRequestWorker::start()
{
    // After stop() a new thread could start here, but it would find m_stopping still set and end
    // at once.
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { run(); });
    }
}

void CodexRequestWorker::watch(const QHash<QString, QString>& conversations)
{
    bool changed = false;
    {
        const std::lock_guard lock(m_lock);
        // The revisions are compared too, so a changed listing of the same conversation also wakes
        // the loop. Joining still keeps to joinInterval, so the change may be acted on only a pass
        // later.
        changed = m_desired != conversations;
        m_desired = conversations;
    }
    if (changed) {
        wake();
    }
}

void CodexRequestWorker::reply(const CodexRequest& request, const QByteArray& result)
{
    {
        // Nothing is checked here: whether the request still stands is known to the session, so
        // answer() decides on the worker's thread.
        const std::lock_guard lock(m_lock);
        m_replies.append(Reply{request, result});
    }
    wake();
}

void CodexRequestWorker::stop()
{
    {
        const std::lock_guard lock(m_lock);
        // Set under the same lock in which serve() stores the descriptor: either the descriptor is
        // seen here and shut down, or serve() sees the flag and returns.
        m_stopping = true;
        m_replies.clear();
        // Ends a receive that is blocked right now; the descriptor stays open until the loop drops it.
        if (m_currentFd >= 0) {
            ::shutdown(m_currentFd, SHUT_RDWR);
        }
    }
    // open() was given this flag, and while it runs there is no m_currentFd to shut down.
    m_cancel->cancel();
    wake();
    // Called from the event callback, this runs on the worker's own thread, which cannot join
    // itself; the thread then stays joinable for a later call.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

QHash<QString, QString> CodexRequestWorker::desired() const
{
    const std::lock_guard lock(m_lock);
    return m_desired;
}

void CodexRequestWorker::wake()
{
    const char byte = 1;
    if (m_wakePipe[1] >= 0) {
        (void)!::write(m_wakePipe[1], &byte, 1);
    }
}

bool CodexRequestWorker::isStopping() const
{
    const std::lock_guard lock(m_lock);
    return m_stopping;
}

bool CodexRequestWorker::waitForWork(int connectionFd, std::chrono::milliseconds limit)
{
    pollfd entries[2] = {{m_wakePipe[0], POLLIN, 0}, {connectionFd, POLLIN, 0}};
    const int count = connectionFd >= 0 ? 2 : 1;
    // An interrupted poll() counts as a timeout. False therefore means no more than "connection
    // not ready", and callers look at their state again.
    if (::poll(entries, count, static_cast<int>(limit.count())) <= 0) {
        return false;
    }
    if (entries[0].revents != 0) {
        // Emptying the pipe merges many wakes into one; a byte left behind would end the next wait
        // at once.
        char drain[64];
        while (::read(m_wakePipe[0], drain, sizeof(drain)) > 0) {
        }
    }
    return count == 2 && entries[1].revents != 0;
}

void CodexRequestWorker::run()
{
    // Without a server the attempts repeat every two seconds all day: an unchanged failure is not
    // published again, so the app does not redraw for nothing.
    std::optional<QString> published;
    while (!isStopping()) {
        const QUuid epoch = QUuid::createUuid();
        bool opened = false;
        const std::optional<QString> failure = serve(epoch, opened);
        // No failure means the worker was stopped, not that the connection ended well.
        if (!failure) {
            return;
        }
        {
            const std::lock_guard lock(m_lock);
            // Answers still queued belong to requests of the ended connection, whose epoch will
            // not return.
            m_replies.clear();
        }
        // Three attempts failing with the same text report it once. After a connection that had
        // opened, the same text is reported again, because the Reset sent on opening had cleared
        // it.
        if (opened || published != failure) {
            m_emit(Reset{QUuid::createUuid(), reconnecting + *failure});
            published = failure;
        }
        // About two seconds, slept in one wait: a stop writes the wake pipe and ends it at once.
        const auto resume = Clock::now() + pauseSteps * pauseStep;
        // watch() and reply() also end the wait early, so it is repeated for the time left of the
        // 20 × 100 ms. A remainder under 1 ms is raised to 1 to avoid spinning.
        while (!isStopping() && Clock::now() < resume) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(resume - Clock::now());
            (void)waitForWork(-1, std::max(left, std::chrono::milliseconds(1)));
        }
    }
}

std::optional<QString> CodexRequestWorker::serve(const QUuid& epoch, bool& connected)
{
    auto opened = CodexLocalServer::Connection::open(m_socket, m_cancel);
    if (!opened) {
        return isStopping() ? std::nullopt : std::optional<QString>(opened.error());
    }
    connected = true;
    m_emit(Reset{epoch, std::nullopt});
    CodexLocalServer::Connection& connection = *opened.value();
    {
        const std::lock_guard lock(m_lock);
        // A stop() before this point found no descriptor to shut down, so the flag is read in the
        // same lock that stores it.
        if (m_stopping) {
            return std::nullopt;
        }
        m_currentFd = connection.fd();
    }
    // Declared after `opened`, so it is destroyed first: m_currentFd is cleared before the
    // connection goes, and stop() cannot shut down a number that has since been reused.
    struct ForgetFd {
        CodexRequestWorker& worker;
        ~ForgetFd()
        {
            const std::lock_guard lock(worker.m_lock);
            worker.m_currentFd = -1;
        }
    } forget{*this};

    Session session{epoch, connection, {}, {}, {}, {}, {}, {}};
    // Messages the connection passes on by itself take the same path as those pass() reads.
    connection.setOnEvent([this, &session](const QByteArray& message) { handle(session, message); });
    while (!isStopping()) {
        if (const Status done = pass(session); !done) {
            // stop() shuts the socket down, which makes calls fail; such a failure is not
            // reported.
            return isStopping() ? std::nullopt : std::optional<QString>(done.error());
        }
    }
    return std::nullopt;
}

Status CodexRequestWorker::pass(Session& session)
{
    // lastJoin is empty on a new connection, so the first pass joins without waiting.
    if (!session.lastJoin || Clock::now() - *session.lastJoin > joinInterval) {
        session.lastJoin = Clock::now();
        if (const Status joined = joinAndLeave(session); !joined) {
            return joined;
        }
    }
    const int fd = session.connection.fd();
    if (waitForWork(fd, waitLimit)) {
        int read = 0;
        do {
            // Set anew for each message, so a long run of messages does not use up one shared
            // deadline.
            session.connection.setDeadline(Clock::now() + CodexLocalServer::callTime);
            const Result<QByteArray> message = session.connection.message();
            if (!message) {
                return message.failure();
            }
            handle(session, *message);
            // After 100 messages the loop moves on even if more are ready, so a busy server cannot
            // hold back answers or a stop.
            ++read;
        } while (read < readsPerWake && readableNow(fd));
    }
    QList<Reply> replies;
    {
        const std::lock_guard lock(m_lock);
        // Swapping empties the queue in one short lock; sending then happens without it, and
        // reply() is not held up.
        replies.swap(m_replies);
    }
    for (const Reply& reply : std::as_const(replies)) {
        if (const Status answered = answer(session, reply); !answered) {
            return answered;
        }
    }
    return Done{};
}

Status CodexRequestWorker::joinAndLeave(Session& session)
{
    const QHash<QString, QString> revisions = desired();
    const auto ids = revisions.keys();
    const QSet<QString> desired(ids.cbegin(), ids.cend());
    const auto now = Clock::now();
    // A refused conversation the listing now tells of differently (a new one that got its first message,
    // which is what makes it joinable) is tried again at once, as if never refused.
    session.refused.removeIf([&revisions](const auto& entry) {
        const auto listed = revisions.constFind(entry.key());
        return listed == revisions.cend() || *listed != entry.value().revision;
    });
    QSet<QString> missing = desired - session.joined;
    // Drops conversations still waiting out a refusal, so they cause no call to the server.
    missing.removeIf([&session, now](const QString& id) {
        const auto refusal = session.refused.constFind(id);
        return refusal != session.refused.cend() && refusal->retryAt > now;
    });
    if (!missing.isEmpty()) {
        const Result<QStringList> loaded = CodexLive::loadedIDs(session.connection);
        if (!loaded) {
            return loaded.failure();
        }
        QStringList toJoin;
        for (const QString& id : *loaded) {
            // Conversations the server has not loaded are passed over and looked for again at a
            // later pass. The second test drops ids listed twice.
            if (missing.contains(id) && !toJoin.contains(id)) {
                toJoin.append(id);
            }
        }
        std::sort(toJoin.begin(), toJoin.end());
        for (const QString& id : std::as_const(toJoin)) {
            const Status joined = join(session, id);
            if (joined) {
                session.refused.remove(id);
            } else if (CodexLocalServer::isErrorReply(joined.failure())) {
                // The server refused this one conversation (one it cannot resume, say): the connection
                // and every other conversation go on, and this one is tried again later, less often.
                Session::Refusal& refusal = session.refused[id];
                // With the default waits, refusals in a row give 5, 10, 20, 40 and then 60
                // seconds, as 80 is cut to the longest.
                refusal.wait = std::min(refusal.wait == std::chrono::seconds(0) ? m_refusedWaits.first : refusal.wait * 2,
                                        m_refusedWaits.longest);
                refusal.retryAt = Clock::now() + refusal.wait;
                // Taken from the copy made before the call, so a listing that changed meanwhile
                // differs at the next pass and lifts the refusal.
                refusal.revision = revisions.value(id);
                m_emit(Refused{session.epoch, id, joined.error()});
            } else {
                // Anything but an error reply concerns the connection itself, so the remaining
                // joins are given up.
                return joined;
            }
        }
    }
    QStringList leaving = (session.joined - desired).values();
    std::sort(leaving.begin(), leaving.end());
    for (const QString& id : std::as_const(leaving)) {
        leave(session, id);
    }
    return Done{};
}

Status CodexRequestWorker::join(Session& session, const QString& threadID)
{
    session.joining = threadID;
    const Result<QJsonObject> resumed = session.connection.call(
        QStringLiteral("thread/resume"),
        QJsonObject{{QStringLiteral("threadId"), threadID}, {QStringLiteral("excludeTurns"), true}});
    if (!resumed) {
        session.joining.reset();
        return resumed.failure();
    }
    const QJsonValue thread = resumed->value(QLatin1String("thread"));
    const QJsonValue id = thread.toObject().value(QLatin1String("id"));
    if (!thread.isObject() || !id.isString() || id.toString() != threadID) {
        return HerdrProtocol::failure(QStringLiteral("Codex joined a different conversation."));
    }
    session.joined.insert(threadID);
    session.joining.reset();
    m_emit(Connected{session.epoch, threadID});

    // Asks for one turn, newest first, so that items which already exist are reported in the same
    // form as live ones.
    const Result<QJsonObject> turns = session.connection.call(QStringLiteral("thread/turns/list"),
                                                              QJsonObject{
                                                                  {QStringLiteral("threadId"), threadID},
                                                                  {QStringLiteral("limit"), 1},
                                                                  {QStringLiteral("sortDirection"), QStringLiteral("desc")},
                                                                  {QStringLiteral("itemsView"), QStringLiteral("full")},
                                                              });
    if (!turns) {
        // The conversation is joined; a refused look at its newest turn only leaves its details unknown.
        return CodexLocalServer::isErrorReply(turns.failure()) ? Status(Done{}) : Status(turns.failure());
    }
    for (const QJsonValue& turn : turns->value(QLatin1String("data")).toArray()) {
        for (const QJsonValue& value : turn.toObject().value(QLatin1String("items")).toArray()) {
            const QJsonObject item = value.toObject();
            if (!CodexNotification::isKeptItem(item)) {
                continue;
            }
            if (const auto json = platform::JsonWriter::writeFragment(item)) {
                m_emit(Item{session.epoch, threadID, item.value(QLatin1String("id")).toString(), *json});
            }
        }
    }
    return Done{};
}

// Used both when a conversation is no longer watched and when the server closes it. Its pending
// requests are resolved, as they can no longer be answered here.
void CodexRequestWorker::leave(Session& session, const QString& threadID)
{
    session.joined.remove(threadID);
    m_emit(Disconnected{session.epoch, threadID});
    resolveWhere(session, threadID, [](const CodexRequest&) { return true; });
}

void CodexRequestWorker::resolveWhere(Session& session, const QString& threadID,
                                      const std::function<bool(const CodexRequest&)>& matches)
{
    QList<CodexRequest> kept;
    QList<CodexRequest> resolved;
    for (const CodexRequest& request : std::as_const(session.pending)) {
        (request.threadID == threadID && matches(request) ? resolved : kept).append(request);
    }
    // The list is replaced before the first event goes out, so the session already agrees with
    // what is reported.
    session.pending = kept;
    for (const CodexRequest& request : std::as_const(resolved)) {
        // Forgetting the key lets a later request with the same id be received and answered.
        session.answered.remove(request.id());
        m_emit(Resolved{session.epoch, threadID, request.wireID});
    }
}

void CodexRequestWorker::handle(Session& session, const QByteArray& message)
{
    if (const auto request = CodexRequest::parse(message, session.epoch)) {
        const bool ours = session.joined.contains(request->threadID) || session.joining == request->threadID;
        // A request already pending under this key is not reported twice, and beyond 1000 pending
        // ones new requests are dropped without an event.
        if (ours && !session.find(request->id()) && session.pending.size() < pendingLimit) {
            session.pending.append(*request);
            m_emit(Received{*request});
        }
        return;
    }
    const std::optional<CodexNotification> notification = CodexNotification::read(message);
    if (!notification) {
        return;
    }
    const QString& threadID = notification->threadID;
    switch (notification->kind) {
    case CodexNotification::Kind::requestResolved: {
        const CodexRequest* pending = session.find(CodexRequest::key(session.epoch, notification->requestID));
        if (pending && pending->threadID == threadID) {
            // A copy, because `pending` points into the list that resolveWhere() replaces.
            const QByteArray resolvedID = pending->wireID;
            resolveWhere(session, threadID, [&](const CodexRequest& request) { return request.wireID == resolvedID; });
        }
        break;
    }
    case CodexNotification::Kind::item:
        m_emit(Item{session.epoch, threadID, notification->itemID, notification->item});
        break;
    case CodexNotification::Kind::threadClosed:
        // The conversation stays in m_desired, so a later pass joins it again if the server lists
        // it as loaded.
        leave(session, threadID);
        break;
    case CodexNotification::Kind::turnCompleted:
        // The end of a turn settles the requests made in it, even without a separate message for
        // each.
        resolveWhere(session, threadID, [&](const CodexRequest& request) {
            return CodexNotification::turnOf(request.payload) == notification->turnID;
        });
        break;
    }
}

Status CodexRequestWorker::answer(Session& session, const Reply& reply)
{
    const QString key = reply.request.id();
    const CodexRequest* pending = session.find(key);
    // The whole request is compared, not just its key, so an answer given to different content is
    // refused. The conversation must also still be watched at this moment.
    const bool deliverable = reply.request.epoch == session.epoch && session.joined.contains(reply.request.threadID)
        && desired().contains(reply.request.threadID) && pending && *pending == reply.request
        && !session.answered.contains(key);
    if (!deliverable) {
        // A stale answer is the caller's matter: it is reported and the connection goes on.
        m_emit(Failed{key, refusal});
        return Done{};
    }
    const std::optional<QJsonValue> id = platform::JsonWriter::readFragment(reply.request.wireID);
    QJsonParseError error{};
    const QJsonDocument result = QJsonDocument::fromJson(reply.result, &error);
    if (!id || error.error != QJsonParseError::NoError || result.isNull()) {
        return HerdrProtocol::failure(QStringLiteral("The answer could not be read as JSON."));
    }
    // Marked before sending, so an answer whose sending failed halfway is not sent again on this
    // connection.
    session.answered.insert(key);
    const QJsonValue resultValue = result.isObject() ? QJsonValue(result.object()) : QJsonValue(result.array());
    const auto response =
        platform::JsonWriter::writeFragment(QJsonObject{{QStringLiteral("id"), *id}, {QStringLiteral("result"), resultValue}});
    if (!response) {
        return HerdrProtocol::failure(QStringLiteral("The answer could not be written as JSON."));
    }
    if (const Status sent = session.connection.frame(*response, 1); !sent) {
        return sent;
    }
    // Tells that the answer was written, not that the server took it; the request leaves pending
    // when it is resolved.
    m_emit(Sent{key});
    return Done{};
}
