#pragma once

#include "platform/Result.h"
#include "platform/UniqueFd.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace platform {

// A program started to run on its own: in a session of its own, with the null device as standard
// input, output and error, in this process's working directory. Nobody waits for it and nothing here
// ever stops it; releasing the handle leaves it running. Main thread only.
class BackgroundProcess final {
public:
    // Launches `program` (no shell, no PATH lookup) with `arguments` and exactly `environment`.
    // Fails with the system's launch error as one sentence.
    [[nodiscard]] static Result<std::unique_ptr<BackgroundProcess>> launch(const QString& program,
                                                                          const QStringList& arguments,
                                                                          const QProcessEnvironment& environment);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return m_pid; }
    // False once the process has ended (it is reaped then, so it never lingers as a zombie).
    [[nodiscard]] bool isRunning();

private:
    BackgroundProcess(pid_t pid, UniqueFd pidFd);
    void reap();

    pid_t m_pid = -1;
    UniqueFd m_pidFd;
    bool m_ended = false;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
};

} // namespace platform
