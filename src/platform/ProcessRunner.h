#pragma once

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

#include <sys/types.h>

class QSocketNotifier;

namespace platform {

// What to run: the program file itself (no shell, no PATH lookup), with standard input from the null
// device unless `input` is given, and standard output and error merged into one stream. There is no default: every request names
// its time-out, so a forgotten one cannot mean "time out at once".
struct ProcessRequest {
    ProcessRequest(QString program, QStringList arguments, QProcessEnvironment environment, Millis timeout)
        : program(std::move(program)), arguments(std::move(arguments)), environment(std::move(environment)),
          timeout(timeout)
    {
    }

    QString program;
    QStringList arguments;
    QProcessEnvironment environment;  // the child's whole environment
    Millis timeout;
    qsizetype outputLimit = 8'000'000;  // more bytes than this end the run; exactly this many are kept
    // Bytes written to its standard input, which then ends; written as the program reads them, so neither a
    // large input nor a program that reads nothing holds the thread.
    std::optional<QByteArray> input;
};

enum class ProcessOutcome {
    succeeded,       // exited with status 0 and closed its output
    nonZeroExit,     // exited with another status
    crashed,         // ended by a signal
    failedToStart,   // could not be launched; see errorText
    timedOut,        // still running or still holding its output at the time-out
    cancelled,       // cancel() was called
    outputTooLarge,  // printed more than outputLimit bytes
};

struct ProcessResult {
    ProcessOutcome outcome = ProcessOutcome::failedToStart;
    int exitCode = -1;       // exit status; the signal number when crashed; -1 when unknown
    QByteArray output;       // standard output and error in arrival order; empty after outputTooLarge
    int systemError = 0;     // errno of a failed start
    QString errorText;       // a failed start, as one sentence

    bool operator==(const ProcessResult&) const = default;
};

// Runs one program to its end without blocking the thread: output and exit are watched through
// the event loop. Main thread only (its time-outs run on the shared Clock).
//
// At the time-out (or on cancel) the program gets SIGTERM; after a grace period its whole process
// group gets SIGKILL, reading stops and the run completes, so neither a program that ignores SIGTERM
// nor a descendant that keeps the output open can hold the caller.
class ProcessRunner final : public QObject {
    Q_OBJECT
public:
    static constexpr Millis gracePeriod{500};

    // Launches at once. `finished` fires exactly once, always later from the event loop, a failed
    // start included. The runner owns itself and deletes itself once it has finished and reaped the child.
    [[nodiscard]] static ProcessRunner* start(ProcessRequest request);

    // Launches and awaits the result. Cancelling `cancel` ends the run as cancel() does.
    static QCoro::Task<ProcessResult> run(ProcessRequest request, CancelToken cancel = {});

    // Ends the run as cancelled: SIGTERM, then SIGKILL of the group after the grace period.
    // Does nothing once finished.
    void cancel();

    // At quit: ends every live child now, without the event loop. Each gets SIGTERM; whatever still runs
    // after the grace period has its group killed; each run finishes (as cancelled unless it had already
    // stopped for another reason) before this returns.
    static void endAll();
    // Runs that have started and not yet released their child.
    [[nodiscard]] static int liveCount();

signals:
    void finished(const platform::ProcessResult& result);

private:
    explicit ProcessRunner(ProcessRequest request);
    ~ProcessRunner() override;  // only the runner itself ends its life

    void launch();
    void failStart(int error);
    void readOutput();
    void writeInput();
    void closeInput();
    void watchExit();
    [[nodiscard]] bool noteExit();
    void childExited();
    void stop(ProcessOutcome reason);
    void killGroup();
    void closeOutput();
    void finishIfDone();
    void finish(ProcessOutcome outcome);
    void releaseIfDone();
    void endNow();
    [[nodiscard]] ProcessOutcome outcomeFromStatus() const;

    ProcessRequest m_request;
    pid_t m_pid = -1;
    UniqueFd m_pidFd;
    UniqueFd m_outputFd;
    QSocketNotifier* m_outputNotifier = nullptr;
    UniqueFd m_inputFd;
    QSocketNotifier* m_inputNotifier = nullptr;
    qsizetype m_inputWritten = 0;
    QSocketNotifier* m_exitNotifier = nullptr;
    QByteArray m_output;
    ProcessResult m_result;
    bool m_outputEnded = false;
    bool m_exited = false;
    int m_exitCode = -1;
    bool m_signalled = false;
    bool m_finished = false;
    bool m_released = false;
    std::optional<ProcessOutcome> m_stopReason;
    Clock::Ticket m_timeoutTicket = 0;
    Clock::Ticket m_graceTicket = 0;
};

// Runs a program other than herdr (ps, scp, codex…) to its end and returns its output. Its failures name
// the program by its file name: "<name> failed: <first line it printed>.", "<name> exited with status N."
// when it printed nothing, "<name> did not finish in N seconds.", "<name>'s output exceeded the local size
// limit.", or the system's sentence when it could not be started. The printed line is outside text: control
// and bidi characters are removed and it is capped. Main thread only, as ProcessRunner.
QCoro::Task<Result<QByteArray>> runProgram(ProcessRequest request);

} // namespace platform
