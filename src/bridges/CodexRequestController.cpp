/*
 * Keeps the request state on the controller's thread while a worker talks to the socket on its
 * own. Worker events are queued across, dropped if their run has ended, then dispatched by type to
 * an apply overload that changes the published fields. Changes only set a flag, and one signal
 * follows once the whole event is applied. The epoch ties events to a connection, and the run id
 * ties queued calls to one start. Answers go the other way, marked as sent before the worker gets
 * them.
 */
#include "bridges/CodexRequestController.h"


#include <QJsonObject>

#include <algorithm>

using namespace CodexRequestEvents;

const QString CodexRequestController::undelivered =
    QStringLiteral("Your earlier answer was not delivered to Codex. Answer again.");

// The epoch starts as a random id, so events that carry an epoch are ignored until the first Reset
// brings the worker's own.
CodexRequestController::CodexRequestController(EventSink& events, QObject* parent)
    : CodexRequestControllerInterface(parent), m_events(events), m_epoch(QUuid::createUuid()), m_runID(QUuid::createUuid())
{
}

CodexRequestController::~CodexRequestController()
{
    if (m_worker) {
        m_worker->stop();
    }
}

void CodexRequestController::start(const QString& socketPath)
{
    if (m_worker) {
        return;
    }
    m_runID = QUuid::createUuid();
    const QUuid runID = m_runID;
    // Runs on the worker's thread. The worker is joined before this controller goes away, so `this`
    // outlives every call; a step queued before a stop finds another run id and is dropped.
    m_worker = std::make_unique<CodexRequestWorker>(socketPath, [this, runID](const CodexRequestEvent& event) {
        // The event is captured by value, since the worker's reference may be gone by the time the
        // queued call runs.
        QMetaObject::invokeMethod(
            this,
            [this, runID, event] {
                if (m_runID == runID) {
                    receive(event);
                }
            },
            Qt::QueuedConnection);
    });
    m_worker->start();
}

void CodexRequestController::stop()
{
    // Changed before the worker stops, so events it has already queued no longer match and cannot
    // refill the state emptied below.
    m_runID = QUuid::createUuid();
    if (m_worker) {
        m_worker->stop();
        m_worker.reset();
    }
    publish(m_requests, {});
    publish(m_sent, {});
    publish(m_connectedThreads, {});
    publish(m_refusedThreads, {});
    publish(m_details, {});
    announce();
}

void CodexRequestController::watch(const Watched& conversations)
{
    QHash<QString, QString> refused = m_refusedThreads;
    // A refusal is kept only while its conversation is still watched, even when no worker runs.
    refused.removeIf([&conversations](const auto& entry) { return !conversations.contains(entry.key()); });
    publish(m_refusedThreads, refused);
    announce();
    if (m_worker) {
        m_worker->watch(conversations);
    }
}

void CodexRequestController::answer(const CodexRequest& request, const QByteArray& result)
{
    const QString key = request.id();
    // The request is compared as a whole, not just by key, so an outdated copy held by a caller is
    // turned away. The check on sent keys makes a second click do nothing.
    if (!m_requests.contains(request) || !m_connectedThreads.contains(request.threadID) || m_sent.contains(key)) {
        return;
    }
    // Changes are made on a copy and then published: editing the field in place would leave
    // publish nothing to compare, and the change would go unannounced.
    QSet<QString> sent = m_sent;
    sent.insert(key);
    publish(m_sent, sent);
    QHash<QString, QString> replyErrors = m_replyErrors;
    replyErrors.remove(key);
    publish(m_replyErrors, replyErrors);
    announce();
    m_events.record(QStringLiteral("prompt_answered"), QJsonObject{{QStringLiteral("agent"), QStringLiteral("codex")}});
    if (m_worker) {
        m_worker->reply(request, result);
    }
}

void CodexRequestController::receive(const CodexRequestEvent& event)
{
    std::visit([this](const auto& value) { apply(value); }, event);
    announce();
}

void CodexRequestController::announce()
{
    if (m_changed) {
        // Cleared before the signal, so a slot that calls back into the controller can set the
        // flag again and get its own signal.
        m_changed = false;
        emit changed();
    }
}

bool CodexRequestController::isListed(const QString& key) const
{
    return std::any_of(m_requests.cbegin(), m_requests.cend(), [&key](const CodexRequest& request) { return request.id() == key; });
}

QString CodexRequestController::sameRequest(const CodexRequest& request)
{
    // Key, wire id and epoch are left out of the text, as they may differ when the request comes
    // back on a new connection.
    return request.threadID + QLatin1Char('\n') + request.method + QLatin1Char('\n') + QString::fromUtf8(request.payload);
}

void CodexRequestController::rememberAnswered(const QList<CodexRequest>& dropped)
{
    for (const CodexRequest& request : dropped) {
        if (m_sent.contains(request.id())) {
            m_answeredAndLost.append(sameRequest(request));
        }
    }
    // Drops the oldest entries first: with 103 remembered, the first 3 go and 100 stay.
    if (m_answeredAndLost.size() > undeliveredLimit) {
        m_answeredAndLost.remove(0, m_answeredAndLost.size() - undeliveredLimit);
    }
}

void CodexRequestController::apply(const Reset& event)
{
    // Must come before the lists are emptied, because it needs both the listed requests and their
    // sent marks to tell which answers were lost.
    rememberAnswered(m_requests);
    m_epoch = event.epoch;
    publish(m_error, event.message);
    publish(m_requests, {});
    publish(m_sent, {});
    publish(m_connectedThreads, {});
    publish(m_refusedThreads, {});
    publish(m_details, {});
    publish(m_replyErrors, {});
}

void CodexRequestController::apply(const Received& event)
{
    // Drops a request from an earlier connection and a repeat of one already listed, so each key
    // is listed at most once.
    if (event.request.epoch != m_epoch || isListed(event.request.id())) {
        return;
    }
    QList<CodexRequest> requests = m_requests;
    requests.append(event.request);
    publish(m_requests, requests);
    // Sent again: the answer given to it before never reached the server, and it takes a new one (on the
    // same connection it comes back under the same key).
    if (m_answeredAndLost.removeOne(sameRequest(event.request))) {
        QSet<QString> sent = m_sent;
        sent.remove(event.request.id());
        publish(m_sent, sent);
        QHash<QString, QString> replyErrors = m_replyErrors;
        replyErrors.insert(event.request.id(), undelivered);
        publish(m_replyErrors, replyErrors);
    }
}

void CodexRequestController::apply(const Resolved& event)
{
    if (event.epoch != m_epoch) {
        return;
    }
    QList<CodexRequest> requests;
    QSet<QString> sent = m_sent;
    QHash<QString, QString> replyErrors = m_replyErrors;
    for (const CodexRequest& request : std::as_const(m_requests)) {
        // Both the conversation and the wire id must match. The request loses its sent mark and
        // reply error along with its place in the list.
        if (request.threadID == event.threadID && request.wireID == event.wireID) {
            sent.remove(request.id());
            replyErrors.remove(request.id());
        } else {
            requests.append(request);
        }
    }
    publish(m_requests, requests);
    publish(m_sent, sent);
    publish(m_replyErrors, replyErrors);
}

void CodexRequestController::apply(const Sent& event)
{
    // Carries no epoch, so the listing check stands in for it: a late confirmation for a request
    // that has gone leaves no stray mark.
    if (isListed(event.key)) {
        QSet<QString> sent = m_sent;
        sent.insert(event.key);
        publish(m_sent, sent);
    }
}

void CodexRequestController::apply(const Connected& event)
{
    if (event.epoch != m_epoch) {
        return;
    }
    QSet<QString> threads = m_connectedThreads;
    threads.insert(event.threadID);
    publish(m_connectedThreads, threads);
    QHash<QString, QString> refused = m_refusedThreads;
    // Joining overrides an earlier refusal, and it also clears the connection error below.
    refused.remove(event.threadID);
    publish(m_refusedThreads, refused);
    publish(m_error, std::optional<QString>());
}

void CodexRequestController::apply(const Refused& event)
{
    if (event.epoch != m_epoch) {
        return;
    }
    QHash<QString, QString> refused = m_refusedThreads;
    refused.insert(event.threadID, event.message);
    publish(m_refusedThreads, refused);
}

void CodexRequestController::apply(const Disconnected& event)
{
    if (event.epoch != m_epoch) {
        return;
    }
    QSet<QString> threads = m_connectedThreads;
    threads.remove(event.threadID);
    publish(m_connectedThreads, threads);
    QList<CodexRequest> requests = m_requests;
    QList<CodexRequest> dropped;
    for (const CodexRequest& request : std::as_const(m_requests)) {
        if (request.threadID == event.threadID) {
            dropped.append(request);
        }
    }
    // Only this conversation's requests are handed over; those of other conversations stay listed
    // and can still be answered.
    rememberAnswered(dropped);
    requests.removeIf([&event](const CodexRequest& request) { return request.threadID == event.threadID; });
    publish(m_requests, requests);
}

void CodexRequestController::apply(const Failed& event)
{
    if (isListed(event.key)) {
        QHash<QString, QString> replyErrors = m_replyErrors;
        replyErrors.insert(event.key, event.message);
        publish(m_replyErrors, replyErrors);
    }
}

void CodexRequestController::apply(const Item& event)
{
    if (event.epoch != m_epoch) {
        return;
    }
    // The limit is tested before the insert, so the map can reach 201 entries. The next item then
    // starts a fresh map holding only itself, even if it updates a known key.
    QHash<QString, QByteArray> details = m_details.size() > detailsLimit ? QHash<QString, QByteArray>{} : m_details;
    details.insert(event.threadID + QLatin1Char(':') + event.itemID, event.json);
    publish(m_details, details);
}
