#pragma once

#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QSocketNotifier;

namespace platform {

// A long-lived child that talks over its pipes: standard input written by us, standard output and
// error read as they come. It runs in its own process group with default signal handling; no other
// descriptor of ours reaches it. Main thread only.
//
// Writing to a child that has gone fails the write (SIGPIPE is ignored process-wide from the first
// launch on) instead of ending this process.
class StreamingProcess final : public QObject {
    Q_OBJECT
public:
    static constexpr Millis gracePeriod{500};

    // Launches `program` (no shell, no PATH lookup) with `arguments` and exactly `environment`. Fails
    // with the system's launch error as one sentence. The process belongs to the caller until end().
    [[nodiscard]] static Result<StreamingProcess*> launch(const QString& program, const QStringList& arguments,
                                                          const QProcessEnvironment& environment);

    // Queues `bytes` for the child's input; written without blocking, in order. A failed write emits
    // writeFailed once, later from the event loop; queued bytes are dropped then.
    void write(const QByteArray& bytes);

    // Gives the process up: no signal fires any more, every pipe is closed, the child gets SIGTERM and,
    // after the grace period, its group SIGKILL. The object deletes itself once the child is reaped.
    void end();

    [[nodiscard]] pid_t pid() const { return m_pid; }

    // At quit: ends every child now, without the event loop (SIGTERM, the grace period, then the group's
    // SIGKILL), and reaps it.
    static void endAll();
    // Children launched and not yet reaped.
    [[nodiscard]] static int liveCount();

signals:
    void output(const QByteArray& bytes);       // a chunk of standard output
    void errorOutput(const QByteArray& bytes);  // a chunk of standard error
    // The child ended. What it printed before is delivered first. Fires once, never after end().
    void exited();
    void writeFailed();

private:
    StreamingProcess(pid_t pid, UniqueFd pidFd, UniqueFd input, UniqueFd output, UniqueFd errors);
    ~StreamingProcess() override;

    void readFrom(int fd);
    void flush();
    void childExited();
    void closePipes();
    void reap();

    pid_t m_pid;
    UniqueFd m_pidFd;
    UniqueFd m_input;
    UniqueFd m_output;
    UniqueFd m_errors;
    QSocketNotifier* m_outputNotifier = nullptr;
    QSocketNotifier* m_errorNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QByteArray m_pending;
    bool m_ended = false;
    bool m_exited = false;
    bool m_reaped = false;
    bool m_writeFailed = false;
    Clock::Ticket m_graceTicket = 0;
};

} // namespace platform
