#include "platform/BackgroundProcess.h"

#include "platform/Spawn.h"

#include <QSocketNotifier>

#include <csignal>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

Result<std::unique_ptr<BackgroundProcess>> BackgroundProcess::launch(const QString& program,
                                                                     const QStringList& arguments,
                                                                     const QProcessEnvironment& environment)
{
    // Its own session: a signal to the terminal or the process group of the app does not reach it.
    SpawnRequest child{program, arguments, environment};
    child.group = ChildGroup::ownSession;
    const Spawned spawned = spawn(child);
    if (spawned.error != 0) {
        return Failure{QStringLiteral("Skelbrune.Process"), spawned.error, spawnFailure(program, spawned.error), FailureKind::notStarted};
    }
    const pid_t pid = spawned.pid;
    // Without a descriptor the process is still ours; its end is then only noticed by isRunning().
    UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return std::unique_ptr<BackgroundProcess>(new BackgroundProcess(pid, std::move(pidFd)));
}

BackgroundProcess::BackgroundProcess(pid_t pid, UniqueFd pidFd) : m_pid(pid), m_pidFd(std::move(pidFd))
{
    if (m_pidFd.valid()) {
        m_exitNotifier = std::make_unique<QSocketNotifier>(m_pidFd.get(), QSocketNotifier::Read);
        QObject::connect(m_exitNotifier.get(), &QSocketNotifier::activated, m_exitNotifier.get(), [this] { reap(); });
    }
}

BackgroundProcess::~BackgroundProcess() = default;

bool BackgroundProcess::isRunning()
{
    reap();
    return !m_ended;
}

void BackgroundProcess::reap()
{
    if (m_ended) {
        return;
    }
    // Our own child, not yet reaped: its pid cannot have been reused.
    const pid_t result = ::waitpid(m_pid, nullptr, WNOHANG);
    if (result == m_pid || (result < 0 && errno == ECHILD)) {
        m_ended = true;
        if (m_exitNotifier) {
            m_exitNotifier->setEnabled(false);
        }
    }
}

} // namespace platform
