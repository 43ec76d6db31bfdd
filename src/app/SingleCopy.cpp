#include "app/SingleCopy.h"

#include "app/AppDelegate.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"
#include "platform/ApplicationSupport.h"
#include "platform/Clock.h"
#include "platform/UnixSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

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

bool handOverReopen(const Scope& scope)
{
    const platform::ProcessTable& table = scope.table ? *scope.table : platform::ProcessTable::system();
    const int self = scope.self != 0 ? scope.self : static_cast<int>(::getpid());
    auto [socket, open] = platform::UnixSocket::connect(QFile::encodeName(scope.socket.isEmpty() ? reopenSocket() : scope.socket));
    if (open != platform::UnixSocket::Open::Connected) {
        return false;
    }
    const auto peer = socket.peer();
    if (!peer || peer->uid != ::getuid() || peer->pid == self) {
        return false;
    }
    const auto running = table.executableFile(peer->pid);
    if (!running || running != table.executableFile(self)) {
        return false;
    }
    // A few bytes on a fresh connection: they fit the socket's buffer, so one send moves them all.
    constexpr char request[] = "reopen\n";
    const auto sent = socket.send(request, sizeof request - 1);
    return sent.io == platform::UnixSocket::Io::Transferred && sent.bytes == qsizetype(sizeof request - 1);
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
