/*
 * Runs a program as a child, either on a fresh pseudo-terminal or with its standard output on a
 * pipe, and keeps the reading end in `m_terminal`. The constructor blocks on the child's first
 * line, so a test can go on knowing that the child is up. `m_pid` and `m_reaped` together decide
 * whether the pid may still be waited for or signalled.
 */
#include "support/ChildProcess.h"

#include <QFile>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace {

// Takes one byte per read, so nothing after the line feed is consumed. End of file or an error
// ends the line with what has arrived; trimming also drops the carriage return a terminal adds.
QString readLine(int fd)
{
    QByteArray line;
    char c = 0;
    while (true) {
        const ssize_t count = ::read(fd, &c, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 || c == '\n') {
            break;
        }
        line.append(c);
    }
    return QString::fromUtf8(line).trimmed();
}

} // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const Options& options)
{
    // Owns the bytes that `argv` points into, so it must stay unchanged until the child has
    // started.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments) {
        storage.push_back(argument.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    // Encoded before the fork, so the forked child has only chdir, execv and _exit left to call.
    const QByteArray folder = QFile::encodeName(options.workingFolder);

    if (options.ownTerminal) {
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) {
                ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // A failed exec shows up here as a started child that exits with 127; a failed posix_spawn
        // leaves `m_pid` at -1.
        m_pid = pid;
        m_terminal = master;
    } else {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray in = QFile::encodeName(options.stdinFile);
        const QByteArray err = QFile::encodeName(options.stderrFile);
        const QByteArray rw = QFile::encodeName(options.readWriteFile);
        if (!in.isEmpty()) {
            posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
        }
        // The copy at descriptor 1 loses the close-on-exec flag, while the pipe's own descriptors
        // close at exec.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        if (!err.isEmpty()) {
            posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        }
        if (!rw.isEmpty()) {
            posix_spawn_file_actions_addopen(&actions, 3, rw.constData(), O_RDWR | O_CREAT, 0600);
        }
        // Actions run in the order added, so relative file names above still resolve against the
        // parent's folder.
        if (!folder.isEmpty()) {
            posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        }
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            m_pid = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_terminal = pipeFds[0];
    }
    // The parent's write end is closed by now; otherwise a child that ends silently would never
    // give end of file.
    if (m_pid > 0) {
        m_firstLine = readLine(m_terminal);
    }
}

ChildProcess::~ChildProcess()
{
    // A reaped pid may already belong to another process, so it must not be signalled.
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_terminal >= 0) {
        ::close(m_terminal);
    }
}

std::optional<int> ChildProcess::waitForSignal()
{
    if (m_pid <= 0 || m_reaped) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    return WIFSIGNALED(status) ? std::optional<int>(WTERMSIG(status)) : std::nullopt;
}

// Finding the child ended reaps it and uses up its status, so a later `waitForSignal` returns
// nothing.
bool ChildProcess::isRunning()
{
    if (m_pid <= 0 || m_reaped) {
        return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
        return true;
    }
    m_reaped = true;
    return false;
}
