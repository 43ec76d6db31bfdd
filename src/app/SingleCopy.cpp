#include "app/SingleCopy.h"

#include "app/AppDelegate.h"
#include "app/ReopenServer.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"
#include "platform/ApplicationSupport.h"
#include "platform/Clock.h"
#include "platform/UnixSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace SingleCopy {

namespace {

constexpr platform::Millis kKillDelay{1000};

int openPidfd(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool sendSignal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0; }

QString fileName(const QString& executable) { return executable.mid(executable.lastIndexOf(QLatin1Char('/')) + 1); }

void terminate(int pid)
{
    const int pidfd = openPidfd(pid);
    if (pidfd < 0) {
        return; // gone already
    }
    if (!sendSignal(pidfd, SIGTERM)) {
        ::close(pidfd);
        return;
    }
    platform::Clock::shared().schedule(kKillDelay, nullptr, [pidfd] {
        if (sendSignal(pidfd, 0)) {
            sendSignal(pidfd, SIGKILL);
        }
        ::close(pidfd);
    });
}

} // namespace

QString reopenSocket() { return platform::applicationSupportPath(QStringLiteral("reopen.sock")); }

namespace {

using Steady = std::chrono::steady_clock;

enum class Asked { answered, unanswered, notOurs };

// One request on a fresh connection: the running copy answers it, or the connection ends or the time
// runs out first.
Asked askToReopen(platform::UnixSocket& socket, const platform::ProcessTable& table, int self, Steady::time_point until)
{
    const auto peer = socket.peer();
    if (!peer || peer->uid != ::getuid() || peer->pid == self) {
        return Asked::notOurs;
    }
    const auto running = table.executableFile(peer->pid);
    if (!running || running != table.executableFile(self)) {
        return Asked::notOurs;
    }
    const QByteArray request = QByteArray(ReopenServer::request) + '\n';
    // A few bytes on a fresh connection: they fit the socket's buffer, so one send moves them all.
    const auto sent = socket.send(request.constData(), request.size());
    if (sent.io != platform::UnixSocket::Io::Transferred || sent.bytes != request.size()) {
        return Asked::unanswered;
    }
    QByteArray reply;
    while (!reply.contains('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
        pollfd waiting{socket.fd(), POLLIN, 0};
        if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) == 0) {
            return Asked::unanswered;
        }
        char bytes[16];
        const auto received = socket.receive(bytes, sizeof bytes);
        if (received.io == platform::UnixSocket::Io::Transferred) {
            reply.append(bytes, received.bytes);
        } else if (received.io != platform::UnixSocket::Io::WouldBlock) {
            return Asked::unanswered;
        }
    }
    return reply.left(reply.indexOf('\n')) == ReopenServer::answer ? Asked::answered : Asked::unanswered;
}

} // namespace

Handover handOverReopen(const Scope& scope)
{
    const platform::ProcessTable& table = scope.table ? *scope.table : platform::ProcessTable::system();
    const int self = scope.self != 0 ? scope.self : static_cast<int>(::getpid());
    const QByteArray path = QFile::encodeName(scope.socket.isEmpty() ? reopenSocket() : scope.socket);
    const Steady::time_point until = Steady::now() + handoverPatience;
    // A crowd refills the queue as soon as the running copy takes from it: only frequent tries find the
    // moments it has room. Each is one local connect, and this lasts a second at most.
    constexpr std::chrono::microseconds pause{200};
    for (;;) {
        auto [socket, open] = platform::UnixSocket::connect(path);
        // A full queue, like a connection closed before it was answered, proves a listener is alive: a
        // launch kept out by a crowd of connections must not end the copy it could not reach.
        if (open != platform::UnixSocket::Open::Connected && open != platform::UnixSocket::Open::Busy) {
            return Handover::takeOver;
        }
        if (open == platform::UnixSocket::Open::Connected) {
            switch (askToReopen(socket, table, self, until)) {
            case Asked::answered:
                return Handover::handedOver;
            case Asked::notOurs:
                return Handover::takeOver;
            case Asked::unanswered:
                break;
            }
        }
        if (Steady::now() + pause >= until) {
            return Handover::unanswered;
        }
        std::this_thread::sleep_for(pause);
    }
}

Outcome quitOtherCopies(const Scope& scope)
{
    const platform::ProcessTable& table = scope.table ? *scope.table : platform::ProcessTable::system();
    const int self = scope.self != 0 ? scope.self : static_cast<int>(::getpid());
    const QString text = NativeProcesses::table(table).value_or(QString());

    QList<int> peers;
    for (const ExternalProcess& process : ExternalAgents::processes(text, static_cast<int>(::getuid()))) {
        if (process.pid != self && fileName(process.executable) == scope.programName &&
            !AppDelegate::isTestRun(NativeProcesses::argumentList(process.pid, table))) {
            peers.append(process.pid);
        }
    }

    for (const int pid : peers) {
        if (table.tracerPid(pid).value_or(0) != 0) {
            if (scope.quitItself) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), scope.quitItself, Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
            }
            return Outcome::quittingItself;
        }
    }
    for (const int pid : peers) {
        terminate(pid);
    }
    return Outcome::endedPeers;
}

} // namespace SingleCopy
