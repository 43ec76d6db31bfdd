#include "bridges/ClaudePermissionServer.h"

#include "bridges/ClaudePermissions.h"
#include "hub/HubTask.h"
#include "platform/Acceptor.h"
#include "platform/ApplicationSupport.h"
#include "platform/FdWait.h"
#include "platform/JsonWriter.h"
#include "preferences/SkelbrunePreferences.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr qsizetype chunkBytes = 16'384;
constexpr int backlog = 16;

bool peerIsSelf(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// Only a socket file is taken away: a regular file or link at the path means a mistake, not a stale socket.
void removeStaleSocket(const QByteArray& path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        ::unlink(path.constData());
    }
}

platform::Millis remainingUntil(const QDateTime& deadline)
{
    return platform::Millis(std::max<qint64>(0, platform::now().msecsTo(deadline)));
}

} // namespace

ClaudePermissionServer::ClaudePermissionServer(EventSink& events, QObject* parent)
    : ClaudePermissionServerInterface(parent), m_events(events), m_cancel(platform::Cancellation::create())
{
}

ClaudePermissionServer::~ClaudePermissionServer() { m_cancel->cancel(); }

void ClaudePermissionServer::start()
{
    if (m_listener.valid()) {
        return;
    }
    m_failure.clear();
    // Other code may have made the data folder first, open to everyone; the socket's folder is private.
    if (!qEnvironmentVariableIsSet("SKELBRUNE_PERMISSION_SOCKET")) {
        if (const Status folder = platform::makePrivateFolder(platform::applicationSupportFolder()); !folder) {
            failToListen(folder.error());
            return;
        }
    }
    const QByteArray path = ClaudePermissions::socketPath(SkelbrunePreferences::isFixture()).toUtf8();
    if (path.isEmpty() || path.size() > ClaudePermissions::maxSocketPathBytes || path.contains('\0')) {
        failToListen(QStringLiteral("the socket path is empty or too long"));
        return;
    }
    removeStaleSocket(path);
    platform::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.valid()) {
        failToListen(qt_error_string(errno));
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    // Owner-only from the moment the file exists, not only after the chmod below.
    const mode_t previousMask = ::umask(077);
    const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(previousMask);
    if (bound != 0) {
        failToListen(qt_error_string(bindError));
        return;
    }
    struct stat status {};
    if (::listen(listener.get(), backlog) != 0 || ::chmod(path.constData(), 0600) != 0
        || ::lstat(path.constData(), &status) != 0) {
        failToListen(qt_error_string(errno));
        ::unlink(path.constData());
        return;
    }
    m_path = path;
    m_boundDevice = status.st_dev;
    m_boundInode = status.st_ino;
    m_listener = std::move(listener);
    m_cancel = platform::Cancellation::create();
    m_acceptor = std::make_unique<platform::Acceptor>(m_listener.get(), m_path,
                                                      [this](platform::UniqueFd fd) { accepted(std::move(fd)); });
}

void ClaudePermissionServer::failToListen(const QString& reason)
{
    m_failure = QStringLiteral("Skelbrune couldn't listen for Claude Code's permission requests: %1.").arg(reason);
    qWarning("%s", qUtf8Printable(m_failure));
}

void ClaudePermissionServer::stop()
{
    const QList<ClaudePermissionRequest> pending = m_requests;
    for (const ClaudePermissionRequest& request : pending) {
        finish(request, std::nullopt);
    }
    m_cancel->cancel();
    if (m_acceptor) {
        m_acceptor->stop();  // kept until the next start: this may run inside its own call
    }
    if (!m_listener.valid()) {
        return;
    }
    m_listener.reset();
    // Only the file this server bound: another copy may have taken the path since.
    struct stat status {};
    if (::lstat(m_path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_dev == m_boundDevice
        && status.st_ino == m_boundInode) {
        ::unlink(m_path.constData());
    }
}

void ClaudePermissionServer::accepted(platform::UniqueFd connection)
{
    // Over the cap the connection is closed unread: the hook prints nothing and Claude Code asks in its own
    // terminal.
    if (m_reading < maxReading && peerIsSelf(connection.get())) {
        ++m_reading;
        readRequest(HubTask(*this, platform::TaskHandle(m_cancel)), std::move(connection));
    }
}

QCoro::Task<> ClaudePermissionServer::readRequest(HubTask task, platform::UniqueFd fd)
{
    struct Counted {
        const HubTask& task;
        ~Counted()
        {
            if (auto* server = task.existingOwner<ClaudePermissionServer>()) {
                --server->m_reading;
            }
        }
    } counted{task};
    // One deadline for the whole line: a client that trickles bytes cannot keep the connection forever.
    const QDateTime deadline = platform::now().addMSecs(lineDeadline.count());
    QByteArray line;
    QByteArray buffer(chunkBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::recv(fd.get(), buffer.data(), static_cast<std::size_t>(buffer.size()), 0);
        if (count > 0) {
            line.append(buffer.constData(), count);
            if (std::memchr(buffer.constData(), '\n', static_cast<std::size_t>(count)) != nullptr) {
                break;
            }
            if (line.size() > maxRequestBytes) {
                co_return;
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            co_return;
        }
        const platform::Millis left = remainingUntil(deadline);
        if (left.count() == 0) {
            co_return;
        }
        const auto outcome = co_await platform::FdWait(fd.get(), platform::FdWait::Direction::Read, left, task.token());
        if (task.stale() || outcome != platform::FdWait::Outcome::Ready) {
            co_return;
        }
    }
    if (!task.stale()) {
        task.owner<ClaudePermissionServer>().received(line, std::move(fd));
    }
}

void ClaudePermissionServer::received(const QByteArray& line, platform::UniqueFd fd)
{
    const std::optional<ClaudePermissionRequest> request = ClaudePermissionRequest::parse(line);
    // Dropped without a reply: the hook prints nothing and Claude Code asks in its own terminal.
    if (!request || (request->tool == QLatin1String("AskUserQuestion") && request->questions.isEmpty())
        || m_requests.size() >= maxPending) {
        return;
    }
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
    char byte = 0;
    const ssize_t count = ::recv(pending->second.fd.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (count > 0) {
        // Bytes after the request line mean nothing; drop them so they do not wake the watcher again. A
        // client that keeps sending is no hook waiting for its answer.
        char sink[chunkBytes];
        const ssize_t drained = ::recv(pending->second.fd.get(), sink, sizeof sink, MSG_DONTWAIT);
        pending->second.extraBytes += std::max<ssize_t>(drained, 0);
        if (pending->second.extraBytes > extraBytesLimit) {
            dropped(id);
        }
        return;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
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
    m_events.record(QStringLiteral("prompt_answered"),
                    {{QStringLiteral("agent"), QStringLiteral("claude")}, {QStringLiteral("answer"), answer.analyticsName()}});
    finish(request, answer.output(request));
}

void ClaudePermissionServer::finish(const ClaudePermissionRequest& request, const std::optional<QJsonObject>& decision)
{
    if (!m_requests.contains(request)) {
        return;
    }
    m_requests.removeAll(request);
    platform::UniqueFd fd;
    if (auto node = m_pending.extract(request.id)) {
        if (QSocketNotifier* watcher = node.mapped().watcher) {
            // This may run inside the watcher's own signal.
            watcher->setEnabled(false);
            watcher->deleteLater();
        }
        fd = std::move(node.mapped().fd);
    }
    QByteArray bytes = decision ? platform::JsonWriter::write(*decision) : QByteArray();
    bytes.append('\n');
    deliver(std::move(fd), std::move(bytes));
    emit requestsChanged();
}

QCoro::Task<> ClaudePermissionServer::deliver(platform::UniqueFd fd, QByteArray bytes)
{
    // Almost always one send; a long decision waits for the hook to read, within the deadline.
    const QDateTime deadline = platform::now().addMSecs(lineDeadline.count());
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
        const platform::Millis left = remainingUntil(deadline);
        if ((count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || left.count() == 0) {
            co_return;
        }
        if (co_await platform::FdWait(fd.get(), platform::FdWait::Direction::Write, left, {})
            != platform::FdWait::Outcome::Ready) {
            co_return;
        }
    }
}
