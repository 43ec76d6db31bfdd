/*
 * Carries a permission request from the hook's connection to the user's answer and back. The
 * listener hands each complete line to received(), which parses it and keeps the request in a list
 * and its connection in a map, joined by the request's id. From then on a notifier watches the
 * connection for a hook that goes away. An answer, a lost hook and stop() all end in finish(),
 * which takes the request out of both places and passes the connection to deliver(). That
 * coroutine writes the reply line and owns the connection until it is done.
 */
#include "bridges/ClaudePermissionServer.h"

#include "bridges/ClaudePermissions.h"
#include "platform/ApplicationSupport.h"
#include "platform/FdWait.h"
#include "platform/JsonWriter.h"
#include "platform/LineListener.h"
#include "preferences/SkelbrunePreferences.h"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

namespace {

constexpr qsizetype chunkBytes = 16'384;

// A deadline that passed 30 ms ago gives 0 rather than -30, and deliver() takes 0 as out of time.
platform::Millis remainingUntil(const QDateTime& deadline)
{
    return platform::Millis(std::max<qint64>(0, platform::now().msecsTo(deadline)));
}

} // namespace

ClaudePermissionServer::ClaudePermissionServer(EventSink& events, QObject* parent)
    : ClaudePermissionServerInterface(parent), m_events(events),
      m_lines(std::make_unique<platform::LineListener>(
          platform::LineListener::Limits{maxRequestBytes, lineDeadline, maxReading, readingGrace},
          [this](const QByteArray& line, platform::UniqueFd connection) { received(line, std::move(connection)); }))
{
}

ClaudePermissionServer::~ClaudePermissionServer() = default;

bool ClaudePermissionServer::isListening() const { return m_lines->isListening(); }

int ClaudePermissionServer::readingCount() const { return m_lines->readingCount(); }

void ClaudePermissionServer::start()
{
    if (isListening()) {
        return;
    }
    // Forgets the reason of an earlier failed start, so that a successful one leaves it empty.
    m_failure.clear();
    // Other code may have made the data folder first, open to everyone; the socket's folder is private.
    if (!qEnvironmentVariableIsSet("SKELBRUNE_PERMISSION_SOCKET")) {
        if (const Status folder = platform::makePrivateFolder(platform::applicationSupportFolder()); !folder) {
            failToListen(folder.error());
            return;
        }
    }
    // Encoded before it is measured, because the limit counts bytes and a letter outside ASCII
    // takes more than one.
    const QByteArray path = ClaudePermissions::socketPath(SkelbrunePreferences::isFixture()).toUtf8();
    if (path.isEmpty() || path.size() > ClaudePermissions::maxSocketPathBytes || path.contains('\0')) {
        failToListen(QStringLiteral("the socket path is empty or too long"));
        return;
    }
    switch (m_lines->listen(path)) {
    case platform::UnixListener::Listen::listening:
        return;
    case platform::UnixListener::Listen::invalidPath:
        failToListen(QStringLiteral("the socket path is empty or too long"));
        return;
    case platform::UnixListener::Listen::failed:
        // errno still belongs to the failed listen here; another call made first could overwrite
        // it.
        failToListen(qt_error_string(errno));
        return;
    }
}

void ClaudePermissionServer::failToListen(const QString& reason)
{
    m_failure = QStringLiteral("Skelbrune couldn't listen for Claude Code's permission requests: %1.").arg(reason);
    // The text goes through "%s" so that a percent sign in the reason is not read as a format.
    qWarning("%s", qUtf8Printable(m_failure));
}

void ClaudePermissionServer::stop()
{
    // finish() removes from m_requests, so the loop walks a copy of the list.
    const QList<ClaudePermissionRequest> pending = m_requests;
    for (const ClaudePermissionRequest& request : pending) {
        finish(request, std::nullopt);
    }
    // Removes only the socket this server bound: another copy may have taken the path since.
    m_lines->close();
}

void ClaudePermissionServer::received(const QByteArray& line, platform::UniqueFd fd)
{
    const std::optional<ClaudePermissionRequest> request = ClaudePermissionRequest::parse(line);
    // Dropped without a reply: the hook prints nothing and Claude Code asks in its own terminal.
    if (!request || (request->tool == QLatin1String("AskUserQuestion") && request->questions.isEmpty())
        || m_requests.size() >= maxPending) {
        return;
    }
    // The notifier is made while `fd` still holds the descriptor; moving it into the map below
    // keeps the same number. The slot carries the id, not a reference to the entry, and looks the
    // entry up again when it fires.
    auto* watcher = new QSocketNotifier(fd.get(), QSocketNotifier::Read, this);
    connect(watcher, &QSocketNotifier::activated, this, [this, id = request->id] { watchedActivity(id); });
    m_pending.emplace(request->id, Pending{std::move(fd), watcher});
    m_requests.append(*request);
    emit requestsChanged();
}

void ClaudePermissionServer::watchedActivity(const QString& id)
{
    const auto pending = m_pending.find(id);
    if (pending == m_pending.end()) {
        return;
    }
    // Peeking at one byte tells the cases apart without consuming anything: above 0 there is data,
    // 0 is the end of the stream, and below 0 errno decides.
    char byte = 0;
    const ssize_t count = ::recv(pending->second.fd.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (count > 0) {
        // Bytes after the request line mean nothing; drop them so they do not wake the watcher again. A
        // client that keeps sending is no hook waiting for its answer.
        char sink[chunkBytes];
        const ssize_t drained = ::recv(pending->second.fd.get(), sink, sizeof sink, MSG_DONTWAIT);
        pending->second.extraBytes += std::max<ssize_t>(drained, 0);
        // The total runs over all wake-ups. Exactly 16,384 extra bytes are still accepted; one
        // more ends the request.
        if (pending->second.extraBytes > extraBytesLimit) {
            dropped(id);
        }
        // dropped() may have erased the map entry, so `pending` must not be used after it.
        return;
    }
    // Nothing to read after all, or a signal interrupted the call: the hook is still there and its
    // request stays.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // The hook closed its end or the connection failed, so nobody is left to read a decision.
    dropped(id);
}

void ClaudePermissionServer::dropped(const QString& id)
{
    const auto request =
        std::find_if(m_requests.cbegin(), m_requests.cend(), [&](const ClaudePermissionRequest& r) { return r.id == id; });
    if (request != m_requests.cend()) {
        // A copy: finish() removes the list's element, and a reference into the list would then name the
        // request after it.
        const ClaudePermissionRequest gone = *request;
        finish(gone, std::nullopt);
    }
}

void ClaudePermissionServer::answer(const ClaudePermissionRequest& request, const Answer& answer)
{
    // Only the agent's name and the kind of answer are recorded, nothing from the request itself.
    m_events.record(QStringLiteral("prompt_answered"),
                    {{QStringLiteral("agent"), QStringLiteral("claude")}, {QStringLiteral("answer"), answer.analyticsName()}});
    finish(request, answer.output(request));
}

void ClaudePermissionServer::finish(const ClaudePermissionRequest& request, const std::optional<QJsonObject>& decision)
{
    // Requests compare by id, so a second finish for the same one stops here and the hook gets a
    // single reply.
    if (!m_requests.contains(request)) {
        return;
    }
    // Both records go before the reply and the signal, so a slot that reads requests() no longer
    // finds this one.
    m_requests.removeAll(request);
    platform::UniqueFd fd;
    if (auto node = m_pending.extract(request.id)) {
        // Switched off at once because the deletion waits for the event loop, and deliver() may
        // close the descriptor before that.
        if (QSocketNotifier* watcher = node.mapped().watcher) {
            // This may run inside the watcher's own signal.
            watcher->setEnabled(false);
            watcher->deleteLater();
        }
        fd = std::move(node.mapped().fd);
    }
    // Without a decision the reply is a lone line feed, which the hook reads as an empty decision
    // and prints nothing.
    QByteArray bytes = decision ? platform::JsonWriter::write(*decision) : QByteArray();
    bytes.append('\n');
    deliver(std::move(fd), std::move(bytes));
    emit requestsChanged();
}

// Static, with its arguments taken by value: after a suspension it goes on from its own copies,
// without touching the server or finish()'s locals. The caller does not await it, so a slow hook
// does not hold up finish().
QCoro::Task<> ClaudePermissionServer::deliver(platform::UniqueFd fd, QByteArray bytes)
{
    // Almost always one send; a long decision waits for the hook to read, within the deadline.
    const QDateTime deadline = platform::now().addMSecs(lineDeadline.count());
    // Counts what the socket has taken: if 60 of 100 bytes go out, the next send starts at byte 60
    // with 40 left.
    qsizetype sent = 0;
    while (fd.valid() && sent < bytes.size()) {
        const ssize_t count = ::send(fd.get(), bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += count;
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Measured against the one deadline in each round, so several waits together stay within
        // the 5 seconds instead of getting 5 each.
        const platform::Millis left = remainingUntil(deadline);
        // A full socket buffer leads on to the wait below; another error, or no time left, gives
        // up.
        if ((count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || left.count() == 0) {
            co_return;
        }
        const platform::CancelToken noCancel;  // traps 1 and 2
        const platform::FdWait::Outcome woke =
            co_await platform::FdWait(fd.get(), platform::FdWait::Direction::Write, left, noCancel);
        // Giving up releases the descriptor with the coroutine. A hook that got only part of the
        // line finds no line feed and discards it.
        if (woke != platform::FdWait::Outcome::Ready) {
            co_return;
        }
    }
}
