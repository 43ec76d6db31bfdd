#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>

// A child started with posix_spawn whose exit the test reaps itself, for tests that signal processes or
// look them up in the process table. Killed and reaped at destruction when still running.
class ChildProcess final {
public:
    struct Options {
        QString stdinFile;   // opened read-only as descriptor 0 when set
        QString stderrFile;  // opened write-only (append, created) as descriptor 2 when set
        QString readWriteFile; // opened read-write (created) as descriptor 3 when set
        QString workingFolder;
        bool ownTerminal = false; // start in a new session on a fresh pseudo-terminal
    };

    // Starts `program` with `arguments` (argv[0] is `program`) and waits until it prints its first line.
    ChildProcess(const QString& program, const QStringList& arguments, const Options& options);
    ChildProcess(const QString& program, const QStringList& arguments) : ChildProcess(program, arguments, Options{}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return m_pid; }
    [[nodiscard]] bool started() const { return m_pid > 0; }
    // The first line the child printed ("ready" for the fake copy).
    [[nodiscard]] const QString& firstLine() const { return m_firstLine; }

    // Blocks until the child ends; the signal that ended it, or nothing when it exited normally.
    std::optional<int> waitForSignal();
    // True while the child has not ended (it is not reaped).
    [[nodiscard]] bool isRunning();

private:
    pid_t m_pid = -1;
    int m_terminal = -1;
    bool m_reaped = false;
    QString m_firstLine;
};
