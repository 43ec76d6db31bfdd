// The hook client half of ClaudePermissions: one process per request, started by Claude Code.
#include "bridges/ClaudePermissions.h"

#include "platform/ApplicationSupport.h"
#include "platform/UniqueFd.h"
#include "platform/UnixSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ClaudePermissions {

namespace {

constexpr qsizetype chunkBytes = 4096;

QByteArray readStandardInput()
{
    QByteArray input;
    char buffer[chunkBytes];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return input;
        }
        input.append(buffer, count);
    }
}

// The server was started by this user: a socket of anyone else's must not see the request or answer it.
bool peerIsSelf(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// The decision line without its line feed. A reply cut short (the server ended mid-write) is no decision:
// half a JSON object must not reach Claude Code.
QByteArray readDecision(int fd)
{
    QByteArray data;
    char buffer[chunkBytes];
    while (!data.contains('\n')) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 1) {
            break;
        }
        data.append(buffer, count);
    }
    const qsizetype end = data.indexOf('\n');
    return end < 0 ? QByteArray() : data.left(end);
}

void writeStandardOutput(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(STDOUT_FILENO, bytes.constData() + written, static_cast<std::size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        written += count;
    }
}

} // namespace

QString socketPath(bool fixture)
{
    if (qEnvironmentVariableIsSet("SKELBRUNE_PERMISSION_SOCKET")) {
        return qEnvironmentVariable("SKELBRUNE_PERMISSION_SOCKET");
    }
    const QString folder = platform::applicationSupportFolder();
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    const QString name = fixture ? QStringLiteral("permissions-%1.sock").arg(::getpid()) : QStringLiteral("permissions.sock");
    return folder + QLatin1Char('/') + name;
}

bool connect(int fd, const QByteArray& path)
{
    // A copy whose queue is full is not taking requests now: Claude Code asks in its own terminal at
    // once rather than after its hook time-out.
    return path.size() <= maxSocketPathBytes && platform::UnixSocket::connectAtOnce(fd, path);
}

int runHook()
{
    // Claude Code may stop reading before the decision comes; a write into the closed pipe must not end
    // the process with a signal instead of status 0.
    ::signal(SIGPIPE, SIG_IGN);
    QByteArray line = readStandardInput();
    const platform::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid() || !connect(socket.get(), socketPath(false).toUtf8()) || !peerIsSelf(socket.get())) {
        return 0;
    }
    line.removeIf([](char byte) { return byte == '\r' || byte == '\n'; });
    line.append('\n');
    // MSG_NOSIGNAL: a server that goes away fails the send instead of ending the process.
    if (::send(socket.get(), line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL) != line.size()) {
        return 0;
    }
    const QByteArray decision = readDecision(socket.get());
    if (!decision.isEmpty()) {
        writeStandardOutput(decision + '\n');
    }
    return 0;
}

} // namespace ClaudePermissions
