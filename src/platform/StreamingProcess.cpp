/*
 * Runs a child with its three standard streams on pipes and reports output, exit and failed writes
 * through the Qt event loop. launch starts the child and hands our pipe ends to the object, whose
 * notifiers drive reading, queued writing and the exit seen through a pidfd. end closes the pipes
 * and asks the child to stop; once its exit is seen, the object reaps it and deletes itself. Until
 * then the child's process id cannot be reused, so signals still reach the right process. endAll
 * does this for the live processes at once, blocking for one shared grace period.
 */
#include "platform/StreamingProcess.h"

#include "platform/Spawn.h"

#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <set>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qsizetype streamChunkSize = 64 * 1024;

// The constructor adds an object; reap and the destructor both remove it, and removing it twice
// does nothing.
std::set<StreamingProcess*>& liveProcesses()
{
    static std::set<StreamingProcess*> processes;
    return processes;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

std::optional<Pipe> makePipe()
{
    int fds[2];
    // Close-on-exec keeps these ends out of other children, where a stray copy of a write end
    // would hold back the end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

Failure launchFailure(const QString& program, int error)
{
    return Failure{QStringLiteral("Skelbrune.Process"), error, spawnFailure(program, error)};
}

} // namespace

Result<StreamingProcess*> StreamingProcess::launch(const QString& program, const QStringList& arguments,
                                                   const QProcessEnvironment& environment)
{
    // A write to a pipe whose reader has gone must fail, not end the app.
    ::signal(SIGPIPE, SIG_IGN);
    auto input = makePipe();
    auto output = makePipe();
    auto errors = makePipe();
    if (!input || !output || !errors) {
        return launchFailure(program, errno);
    }
    SpawnRequest child{program, arguments, environment};
    child.input = ChildStream::descriptor(input->read.get());
    child.output = ChildStream::descriptor(output->write.get());
    child.errors = ChildStream::descriptor(errors->write.get());
    const Spawned spawned = spawn(child);
    if (spawned.error != 0) {
        return launchFailure(program, spawned.error);
    }
    const pid_t pid = spawned.pid;
    // A pidfd becomes readable when its process ends, so a socket notifier can watch for the exit.
    UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidFd.valid()) {
        // Saved first, because the calls below may overwrite errno.
        const int pidFdError = errno;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return launchFailure(program, pidFdError);
    }
    // The child's ends close as the pipes leave scope here; an output end kept open in this
    // process would prevent the end of file.
    return new StreamingProcess(pid, std::move(pidFd), std::move(input->write), std::move(output->read),
                                std::move(errors->read));
}

StreamingProcess::StreamingProcess(pid_t pid, UniqueFd pidFd, UniqueFd input, UniqueFd output, UniqueFd errors)
    : m_pid(pid), m_pidFd(std::move(pidFd)), m_input(std::move(input)), m_output(std::move(output)),
      m_errors(std::move(errors))
{
    liveProcesses().insert(this);
    for (const int fd : {m_input.get(), m_output.get(), m_errors.get()}) {
        setNonBlocking(fd);
    }
    m_outputNotifier = new QSocketNotifier(m_output.get(), QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, [this] { readFrom(m_output.get()); });
    m_errorNotifier = new QSocketNotifier(m_errors.get(), QSocketNotifier::Read, this);
    connect(m_errorNotifier, &QSocketNotifier::activated, this, [this] { readFrom(m_errors.get()); });
    m_writeNotifier = new QSocketNotifier(m_input.get(), QSocketNotifier::Write, this);
    // A pipe with room is always writable, so this stays off until flush finds the pipe full;
    // otherwise it would fire without pause.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &StreamingProcess::flush);
    m_exitNotifier = new QSocketNotifier(m_pidFd.get(), QSocketNotifier::Read, this);
    connect(m_exitNotifier, &QSocketNotifier::activated, this, &StreamingProcess::childExited);
}

StreamingProcess::~StreamingProcess()
{
    liveProcesses().erase(this);
    Clock::shared().cancel(m_graceTicket);
    closePipes();
    // Deleted before the child was reaped: its whole group is killed, and this blocks until the
    // child is gone.
    if (!m_reaped) {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void StreamingProcess::write(const QByteArray& bytes)
{
    if (m_ended || m_writeFailed || !m_input.valid()) {
        return;
    }
    // New bytes queue behind those still waiting, which keeps their order.
    m_pending.append(bytes);
    flush();
}

void StreamingProcess::flush()
{
    while (!m_pending.isEmpty() && m_input.valid()) {
        const ssize_t count = ::write(m_input.get(), m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (count > 0) {
            // The pipe may take only part: of 100,000 bytes it might accept 65,536, leaving 34,464
            // for the next round or, once it is full, for the notifier.
            m_pending.remove(0, count);
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        // Other errors, such as EPIPE once the reader has gone, are final: the queue is dropped
        // and later writes are ignored.
        m_writeFailed = true;
        m_pending.clear();
        m_writeNotifier->setEnabled(false);
        // Told from the event loop, so a caller never sees its own write fail inside write().
        QMetaObject::invokeMethod(
            this, [this] { if (!m_ended) emit writeFailed(); }, Qt::QueuedConnection);
        return;
    }
    m_writeNotifier->setEnabled(false);
}

void StreamingProcess::readFrom(int fd)
{
    QByteArray chunk(streamChunkSize, Qt::Uninitialized);
    const ssize_t count = ::read(fd, chunk.data(), static_cast<size_t>(chunk.size()));
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    // Chosen before any signal is emitted, since a handler may call end and so close the
    // descriptors.
    QSocketNotifier* notifier = fd == m_output.get() ? m_outputNotifier : m_errorNotifier;
    if (count <= 0) {
        // A disabled notifier also tells childExited that this stream has nothing more to give.
        notifier->setEnabled(false);  // end of file: the descriptor stays until the end
        return;
    }
    chunk.resize(count);
    if (notifier == m_outputNotifier) {
        emit output(chunk);
    } else {
        emit errorOutput(chunk);
    }
}

void StreamingProcess::childExited()
{
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped for reap to collect; with WNOHANG, a zero si_pid means it
    // has not ended yet.
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        return;
    }
    m_exitNotifier->setEnabled(false);
    m_exited = true;
    if (m_ended) {
        reap();
        return;
    }
    // Whatever the child printed before it ended comes first.
    QPointer<StreamingProcess> self(this);
    for (const int fd : {m_output.get(), m_errors.get()}) {
        QSocketNotifier* notifier = fd == m_output.get() ? m_outputNotifier : m_errorNotifier;
        // At most 256 reads of 64 KiB, 16 MiB a stream: a descendant that still holds the pipe and
        // keeps printing cannot hold this loop forever. m_ended is tested before the notifier,
        // which end deletes.
        for (int round = 0; self && !m_ended && notifier->isEnabled() && round < 256; ++round) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0) {
                break;
            }
            readFrom(fd);
        }
    }
    if (self && !m_ended) {
        // The child stays unreaped after this until the owner calls end or deletes the object.
        emit exited();
    }
}

void StreamingProcess::end()
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    closePipes();
    if (m_exited) {
        reap();
        return;
    }
    ::kill(m_pid, SIGTERM);
    // SIGTERM went to the child alone; after the grace period SIGKILL takes its whole group, and
    // childExited then reaps it.
    m_graceTicket = Clock::shared().schedule(gracePeriod, this, [this] {
        m_graceTicket = 0;
        ::kill(-m_pid, SIGKILL);
    });
}

void StreamingProcess::closePipes()
{
    // Each notifier goes before its descriptor.
    delete m_outputNotifier;
    m_outputNotifier = nullptr;
    delete m_errorNotifier;
    m_errorNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    // Input not yet written is dropped, not flushed.
    m_pending.clear();
    m_input.reset();
    m_output.reset();
    m_errors.reset();
}

void StreamingProcess::reap()
{
    if (m_reaped) {
        return;
    }
    // Still unreaped here, so the group id cannot have been reused: its last members go too.
    ::kill(-m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_reaped = true;
    liveProcesses().erase(this);
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    m_pidFd.reset();
    // Deferred because childExited, end or endAll is still running on this object's behalf.
    deleteLater();
}

int StreamingProcess::liveCount() { return static_cast<int>(liveProcesses().size()); }

void StreamingProcess::endAll()
{
    using Steady = std::chrono::steady_clock;
    // A copy, because reap removes each process from the set while the loops below run.
    const std::vector<StreamingProcess*> processes(liveProcesses().begin(), liveProcesses().end());
    for (StreamingProcess* process : processes) {
        process->m_ended = true;
        process->closePipes();
        if (!process->m_exited) {
            ::kill(process->m_pid, SIGTERM);
        }
    }
    const Steady::time_point deadline = Steady::now() + gracePeriod;
    for (StreamingProcess* process : processes) {
        // The deadline is shared: time spent on one child is gone for the next. Rounding up turns
        // 0.4 ms into 1, so the last fraction still waits.
        const auto left = std::chrono::ceil<Millis>(deadline - Steady::now());
        if (!process->m_exited && left.count() > 0) {
            pollfd exit{process->m_pidFd.get(), POLLIN, 0};
            ::poll(&exit, 1, static_cast<int>(left.count()));
        }
    }
    for (StreamingProcess* process : processes) {
        process->reap();  // kills the group and waits for the child
    }
}

} // namespace platform
