#include "platform/ProcessRunner.h"

#include "platform/OutsideText.h"
#include "platform/Spawn.h"

#include <QFileInfo>

#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <limits>
#include <coroutine>
#include <csignal>
#include <optional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qsizetype outputChunkSize = 64 * 1024;

// Every runner between its start and its end, so that quitting can end their children.
std::set<ProcessRunner*>& liveRunners()
{
    static std::set<ProcessRunner*> runners;
    return runners;
}

// The child: its own process group, `input` (else the null device) as input, `output` as standard output and
// error.
SpawnRequest childRequest(const ProcessRequest& request, int output, int input)
{
    SpawnRequest child{request.program, request.arguments, request.environment};
    if (input >= 0) {
        child.input = ChildStream::descriptor(input);
    }
    child.output = ChildStream::descriptor(output);
    child.errors = ChildStream::descriptor(output);
    return child;
}

// Resumes the awaiting coroutine with the runner's one result.
struct FinishedAwaiter {
    ProcessRunner* runner;
    ProcessResult result;

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(
            runner, &ProcessRunner::finished, runner,
            [this, handle](const ProcessResult& finished) {
                result = finished;
                handle.resume();
            },
            Qt::SingleShotConnection);
    }
    ProcessResult await_resume() { return std::move(result); }
};

} // namespace

ProcessRunner::ProcessRunner(ProcessRequest request) : m_request(std::move(request)) { liveRunners().insert(this); }

ProcessRunner::~ProcessRunner()
{
    liveRunners().erase(this);
    Clock::shared().cancel(m_timeoutTicket);
    Clock::shared().cancel(m_graceTicket);
    if (!m_released && m_pid > 0) {
        // Ended before its child was reaped (only possible through a QObject pointer): end the group.
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, WNOHANG);
    }
    closeOutput();
    closeInput();
    delete m_exitNotifier;
}

ProcessRunner* ProcessRunner::start(ProcessRequest request)
{
    auto* runner = new ProcessRunner(std::move(request));
    runner->launch();
    return runner;
}

QCoro::Task<ProcessResult> ProcessRunner::run(ProcessRequest request, CancelToken cancel)
{
    if (isCancelled(cancel)) {
        ProcessResult result;
        result.outcome = ProcessOutcome::cancelled;
        co_return result;
    }
    ProcessRunner* runner = start(std::move(request));
    Cancellation::Subscription subscription = 0;
    if (cancel) {
        subscription = cancel->subscribe([guard = QPointer<ProcessRunner>(runner)] {
            if (guard) {
                guard->cancel();
            }
        });
    }
    FinishedAwaiter finished{runner, {}};  // trap 1
    ProcessResult result = co_await finished;
    if (cancel) {
        cancel->unsubscribe(subscription);
    }
    co_return result;
}

int ProcessRunner::liveCount() { return static_cast<int>(liveRunners().size()); }

void ProcessRunner::endAll()
{
    using Steady = std::chrono::steady_clock;
    // A run that finishes may start another (a loop not yet told to stop); a few rounds end those too.
    for (int round = 0; round < 4 && !liveRunners().empty(); ++round) {
        std::vector<QPointer<ProcessRunner>> runners(liveRunners().begin(), liveRunners().end());
        std::vector<bool> exited(runners.size(), false);
        for (std::size_t i = 0; i < runners.size(); ++i) {
            ProcessRunner* runner = runners[i];
            exited[i] = runner->m_pid <= 0 || runner->m_exited || runner->m_released;
            if (!exited[i]) {
                ::kill(runner->m_pid, SIGTERM);
            }
        }
        const Steady::time_point deadline = Steady::now() + gracePeriod;
        for (;;) {
            std::vector<pollfd> waiting;
            std::vector<std::size_t> indexes;
            for (std::size_t i = 0; i < runners.size(); ++i) {
                if (!exited[i] && runners[i]) {
                    waiting.push_back({runners[i]->m_pidFd.get(), POLLIN, 0});
                    indexes.push_back(i);
                }
            }
            const auto left = std::chrono::ceil<Millis>(deadline - Steady::now());
            if (waiting.empty() || left.count() <= 0) {
                break;
            }
            if (::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
                break;
            }
            for (std::size_t k = 0; k < waiting.size(); ++k) {
                exited[indexes[k]] = exited[indexes[k]] || waiting[k].revents != 0;
            }
        }
        for (std::size_t i = 0; i < runners.size(); ++i) {
            if (runners[i]) {
                runners[i]->endNow();
            }
        }
        for (const QPointer<ProcessRunner>& runner : runners) {
            if (runner && runner->m_released) {
                delete runner.data();  // no event loop may run again to take a deferred delete
            }
        }
    }
}

// Kills the group, collects the exit status and finishes the run; for endAll only.
void ProcessRunner::endNow()
{
    if (m_pid <= 0 && !m_finished) {
        finish(ProcessOutcome::failedToStart);  // its queued completion, given now
    }
    if (!m_stopReason && !m_finished) {
        m_stopReason = ProcessOutcome::cancelled;
    }
    Clock::shared().cancel(m_timeoutTicket);
    m_timeoutTicket = 0;
    Clock::shared().cancel(m_graceTicket);
    m_graceTicket = 0;
    if (m_pid > 0 && !m_released) {
        // Also ends descendants that kept the output open after the child itself left.
        ::kill(-m_pid, SIGKILL);
        if (!m_exited) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) == 0) {
                m_exited = true;
                m_signalled = info.si_code != CLD_EXITED;
                m_exitCode = info.si_status;
            }
        }
    }
    closeOutput();
    closeInput();
    if (!m_finished) {
        finish(m_stopReason.value_or(ProcessOutcome::cancelled));
    }
    releaseIfDone();
}

void ProcessRunner::cancel() { stop(ProcessOutcome::cancelled); }

void ProcessRunner::launch()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failStart(errno);
        return;
    }
    UniqueFd readEnd(fds[0]);
    const UniqueFd writeEnd(fds[1]);  // the child holds its own copies
    UniqueFd inputRead;
    if (m_request.input) {
        int inputFds[2];
        if (::pipe2(inputFds, O_CLOEXEC) != 0) {
            failStart(errno);
            return;
        }
        inputRead.reset(inputFds[0]);
        m_inputFd.reset(inputFds[1]);
        // A program that ends without reading all of it must fail the write, not end the app.
        ::signal(SIGPIPE, SIG_IGN);
    }
    const Spawned spawned = spawn(childRequest(m_request, writeEnd.get(), inputRead.valid() ? inputRead.get() : -1));
    inputRead.reset();
    if (spawned.error != 0) {
        m_inputFd.reset();
        failStart(spawned.error);
        return;
    }
    m_pid = spawned.pid;
    m_pidFd.reset(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
    if (!m_pidFd.valid()) {
        const int pidFdError = errno;
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        m_inputFd.reset();
        failStart(pidFdError);
        return;
    }
    if (m_inputFd.valid()) {
        ::fcntl(m_inputFd.get(), F_SETFL, ::fcntl(m_inputFd.get(), F_GETFL) | O_NONBLOCK);
        m_inputNotifier = new QSocketNotifier(m_inputFd.get(), QSocketNotifier::Write, this);
        m_inputNotifier->setEnabled(false);
        connect(m_inputNotifier, &QSocketNotifier::activated, this, &ProcessRunner::writeInput);
        writeInput();
    }
    m_outputFd = std::move(readEnd);
    ::fcntl(m_outputFd.get(), F_SETFL, ::fcntl(m_outputFd.get(), F_GETFL) | O_NONBLOCK);

    m_outputNotifier = new QSocketNotifier(m_outputFd.get(), QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &ProcessRunner::readOutput);
    m_timeoutTicket = Clock::shared().schedule(m_request.timeout, this, [this] {
        m_timeoutTicket = 0;
        stop(ProcessOutcome::timedOut);
    });
}

void ProcessRunner::failStart(int error)
{
    m_result.systemError = error;
    m_result.errorText = spawnFailure(m_request.program, error);
    // Completion always comes from the event loop, so callers can connect after start().
    QMetaObject::invokeMethod(this, [this] { finish(ProcessOutcome::failedToStart); }, Qt::QueuedConnection);
}

void ProcessRunner::readOutput()
{
    if (!m_outputFd.valid()) {
        return;
    }
    // A stack buffer: growing the output by a whole chunk per read made every small reply cost a large
    // allocation and its release.
    char chunk[outputChunkSize];
    const ssize_t count = ::read(m_outputFd.get(), chunk, outputChunkSize);
    const int readError = errno;
    if (count > 0) {
        m_output.append(chunk, count);
    }
    if (count < 0 && (readError == EAGAIN || readError == EINTR)) {
        return;
    }
    if (count <= 0) {
        m_outputEnded = true;
        closeOutput();
        watchExit();
        finishIfDone();
        return;
    }
    if (m_output.size() > m_request.outputLimit) {
        m_output.clear();
        m_output.squeeze();
        closeOutput();
        stop(ProcessOutcome::outputTooLarge);
        if (!m_finished) {
            finish(ProcessOutcome::outputTooLarge);
        }
    }
}

// Writes what the pipe takes now; the rest when it has room again. Once all is written, or the program has
// stopped reading, its input ends.
void ProcessRunner::writeInput()
{
    const QByteArray& input = *m_request.input;
    while (m_inputFd.valid() && m_inputWritten < input.size()) {
        const ssize_t count = ::write(m_inputFd.get(), input.constData() + m_inputWritten,
                                      static_cast<std::size_t>(input.size() - m_inputWritten));
        if (count > 0) {
            m_inputWritten += count;
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            m_inputNotifier->setEnabled(true);
            return;
        }
        break;  // the program closed its input: the rest would never be read
    }
    closeInput();
}

void ProcessRunner::closeInput()
{
    // The notifier goes before its descriptor.
    delete m_inputNotifier;
    m_inputNotifier = nullptr;
    m_inputFd.reset();
}

// Most programs have exited by the time their output ends: the exit is watched only from then on (or
// from a stop), which spares each run a notifier made and removed.
void ProcessRunner::watchExit()
{
    if (m_exited || m_exitNotifier != nullptr || !m_pidFd.valid() || noteExit()) {
        return;
    }
    m_exitNotifier = new QSocketNotifier(m_pidFd.get(), QSocketNotifier::Read, this);
    connect(m_exitNotifier, &QSocketNotifier::activated, this, &ProcessRunner::childExited);
}

bool ProcessRunner::noteExit()
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        return false;
    }
    // Left unreaped until the end, so the pid, and with it the process group id, cannot be reused meanwhile.
    m_exited = true;
    m_signalled = info.si_code != CLD_EXITED;
    m_exitCode = info.si_status;
    return true;
}

void ProcessRunner::childExited()
{
    if (!noteExit()) {
        return;
    }
    m_exitNotifier->setEnabled(false);
    finishIfDone();
    releaseIfDone();
}

void ProcessRunner::stop(ProcessOutcome reason)
{
    if (m_finished || m_stopReason || m_pid <= 0) {
        return;
    }
    m_stopReason = reason;
    Clock::shared().cancel(m_timeoutTicket);
    m_timeoutTicket = 0;
    watchExit();
    if (!m_exited) {
        ::kill(m_pid, SIGTERM);
    }
    m_graceTicket = Clock::shared().schedule(gracePeriod, this, [this] {
        m_graceTicket = 0;
        killGroup();
        closeOutput();
        closeInput();
        if (!m_finished) {
            finish(*m_stopReason);
        }
        releaseIfDone();
    });
}

void ProcessRunner::killGroup()
{
    if (m_pid > 0 && !m_released) {
        ::kill(-m_pid, SIGKILL);
    }
}

void ProcessRunner::closeOutput()
{
    // The notifier goes before its descriptor.
    delete m_outputNotifier;
    m_outputNotifier = nullptr;
    m_outputFd.reset();
}

void ProcessRunner::finishIfDone()
{
    if (!m_finished && m_outputEnded && m_exited) {
        finish(m_stopReason.value_or(outcomeFromStatus()));
    }
}

ProcessOutcome ProcessRunner::outcomeFromStatus() const
{
    if (m_signalled) {
        return ProcessOutcome::crashed;
    }
    return m_exitCode == 0 ? ProcessOutcome::succeeded : ProcessOutcome::nonZeroExit;
}

void ProcessRunner::finish(ProcessOutcome outcome)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    Clock::shared().cancel(m_timeoutTicket);
    m_timeoutTicket = 0;
    closeInput();
    m_result.outcome = outcome;
    m_result.exitCode = m_exited ? m_exitCode : -1;
    m_result.output = std::move(m_output);
    m_output = QByteArray();
    emit finished(m_result);
    releaseIfDone();
}

void ProcessRunner::releaseIfDone()
{
    if (m_released || !m_finished || m_graceTicket != 0) {
        return;
    }
    if (m_pid > 0) {
        if (!m_exited) {
            return;
        }
        ::waitpid(m_pid, nullptr, WNOHANG);
    }
    m_released = true;
    closeOutput();
    closeInput();
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    m_pidFd.reset();
    deleteLater();
}

namespace {

// A printed line is quoted in a sentence: long enough for any error message, short enough for one line.
constexpr qsizetype quotedLineLimit = 200;

Failure programFailureSentence(QString sentence)
{
    return Failure{QStringLiteral("Skelbrune.Program"), 1, std::move(sentence)};
}

// The first line the program printed that holds more than blanks, cleaned and capped; empty when none.
QString firstPrintedLine(const QByteArray& output)
{
    const QStringList lines = OutsideText::stripped(QString::fromUtf8(output)).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QString text = line;
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        text = text.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        if (text.size() > quotedLineLimit) {
            text = text.left(quotedLineLimit).trimmed() + QString::fromUtf8("\u2026");
        }
        return text;
    }
    return {};
}

QString seconds(Millis timeout)
{
    if (timeout.count() == 1000) {
        return QStringLiteral("1 second");
    }
    const QString number = timeout.count() % 1000 == 0 ? QString::number(timeout.count() / 1000)
                                                        : QString::number(double(timeout.count()) / 1000.0, 'f', 1);
    return number + QStringLiteral(" seconds");
}

Failure failedRun(const QString& name, Millis timeout, const ProcessResult& result)
{
    switch (result.outcome) {
    case ProcessOutcome::timedOut:
        return programFailureSentence(QStringLiteral("%1 did not finish in %2.").arg(name, seconds(timeout)));
    case ProcessOutcome::outputTooLarge:
        return programFailureSentence(QStringLiteral("%1's output exceeded the local size limit.").arg(name));
    case ProcessOutcome::cancelled:
        return cancelledFailure(QStringLiteral("%1 was cancelled.").arg(name));
    case ProcessOutcome::failedToStart:
        return Failure{QStringLiteral("Skelbrune.Process"), result.systemError, result.errorText, FailureKind::notStarted};
    case ProcessOutcome::nonZeroExit:
    case ProcessOutcome::crashed:
    case ProcessOutcome::succeeded:
        break;
    }
    const QString line = firstPrintedLine(result.output);
    if (!line.isEmpty()) {
        // A line that ends a sentence of its own gets no second full stop.
        const bool ended = line.endsWith(QLatin1Char('.')) || line.endsWith(QLatin1Char('!')) || line.endsWith(QLatin1Char('?'));
        return programFailureSentence(QStringLiteral("%1 failed: %2%3").arg(name, line, ended ? QString() : QStringLiteral(".")));
    }
    if (result.outcome == ProcessOutcome::crashed) {
        return programFailureSentence(QStringLiteral("%1 was ended by signal %2.").arg(name).arg(result.exitCode));
    }
    return programFailureSentence(QStringLiteral("%1 exited with status %2.").arg(name).arg(result.exitCode));
}

} // namespace

QCoro::Task<Result<QByteArray>> runProgram(ProcessRequest request)
{
    const QString name = QFileInfo(request.program).fileName();
    // No time-out is below zero, and none is longer than the clock can schedule.
    request.timeout = std::clamp(request.timeout, Millis{0}, Millis{std::numeric_limits<int>::max()});
    const Millis timeout = request.timeout;
    ProcessResult result = co_await ProcessRunner::run(std::move(request));
    if (result.outcome == ProcessOutcome::succeeded) {
        co_return std::move(result.output);
    }
    co_return failedRun(name, timeout, result);
}

} // namespace platform
