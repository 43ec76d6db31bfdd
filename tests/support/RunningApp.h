#pragma once

#include <QProcess>
#include <QStringList>

// The real skelbrune executable as a child of the test, started and then asked to quit the way a
// log-out does (SIGTERM) or Ctrl-C does (SIGINT).
class RunningApp final {
public:
    // Starts the app with `arguments`; stderr goes to the test's own.
    explicit RunningApp(const QStringList& arguments);
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Waits until the app handles `signal` itself (its quit handler is installed); false when it ended first.
    [[nodiscard]] bool waitUntilHandling(int signal);
    // Sends `signal` and waits for the end; false when it did not end.
    [[nodiscard]] bool quitWith(int signal);

    [[nodiscard]] qint64 pid() const { return m_pid; }
    [[nodiscard]] QProcess& process() { return m_process; }

private:
    QProcess m_process;
    qint64 m_pid = 0;
};
