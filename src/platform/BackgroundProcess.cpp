#include "platform/BackgroundProcess.h"

#include "platform/SpawnSignals.h"

#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

std::vector<char*> pointers(QList<QByteArray>& items)
{
    std::vector<char*> list;
    for (QByteArray& item : items) {
        list.push_back(item.data());
    }
    list.push_back(nullptr);
    return list;
}

// Spawns in a new session with default signal handling and the null device on the standard
// descriptors; no other descriptor reaches the child. Returns 0 or errno.
int spawn(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, pid_t* pid)
{
    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> argv{path};
    for (const QString& argument : arguments) {
        argv.append(argument.toUtf8());
    }
    QList<QByteArray> envp;
    for (const QString& variable : environment.toStringList()) {
        envp.append(variable.toUtf8());
    }
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envpPointers = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: a signal to the terminal or the process group of the app does not reach it.
    resetChildSignals(attributes, POSIX_SPAWN_SETSID);

    const int error =
        posix_spawn(pid, path.constData(), &actions, &attributes, argvPointers.data(), envpPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

Result<std::unique_ptr<BackgroundProcess>> BackgroundProcess::launch(const QString& program,
                                                                     const QStringList& arguments,
                                                                     const QProcessEnvironment& environment)
{
    pid_t pid = -1;
    const int error = spawn(program, arguments, environment, &pid);
    if (error != 0) {
        const QString sentence = QStringLiteral("The program “%1” could not be started: %2.");
        return Failure{QStringLiteral("POSIX"), error, sentence.arg(program, qt_error_string(error))};
    }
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
