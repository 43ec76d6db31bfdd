#include "app/SingleCopy.h"

#include "app/AppDelegate.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"
#include "platform/Clock.h"

#include <QCoreApplication>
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
