/*
 * Runs the app as a child process and observes it from outside. The constructor starts it and
 * keeps its process id; a test then waits until the handler for a signal is installed, and only
 * after that sends the signal. The destructor kills a child that is still running.
 */
#include "support/RunningApp.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <csignal>

namespace {

// A deadline for a child that is slow to start under the sanitizers, not a measure of speed.
constexpr int generousDeadline = 60'000;

// Bit signal-1 of SigCgt in /proc/<pid>/status: the process installed its own handler.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            // The mask is hexadecimal and signal 1 is bit 0, so SIGTERM (15) is bit 14, 0x4000.
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (signal - 1)));
        }
    }
    return false;
}

} // namespace

RunningApp::RunningApp(const QStringList& arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(TestEnvironment::appPath(), arguments);
    if (m_process.waitForStarted(generousDeadline)) {
        m_pid = m_process.processId();
    }
}

RunningApp::~RunningApp()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(generousDeadline);
    }
}

bool RunningApp::waitUntilHandling(int signal)
{
    // The wait also ends when the child does, so the state is checked again afterwards to tell the
    // two apart.
    return m_pid > 0
        && QTest::qWaitFor([&] { return catches(m_pid, signal) || m_process.state() == QProcess::NotRunning; },
                           generousDeadline)
        && m_process.state() == QProcess::Running;
}

bool RunningApp::quitWith(int signal)
{
    if (m_pid <= 0) {
        // Without a started child the id is 0, and kill() with 0 would signal the test's own
        // process group.
        return false;
    }
    ::kill(static_cast<pid_t>(m_pid), signal);
    return m_process.waitForFinished(generousDeadline);
}
