#include "platform/ProcessExitWatcher.h"

#include <QSocketNotifier>

#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

ProcessExitWatcher::ProcessExitWatcher(int pid, std::function<void()> onExit, QObject* parent)
    : QObject(parent), m_pid(pid), m_onExit(std::move(onExit))
{
    // glibc's pidfd_open wrapper lacks C linkage in its header, so the system call is made directly.
    const long fd = pid > 0 ? ::syscall(SYS_pidfd_open, pid, 0) : -1;
    if (fd < 0) {
        if (pid > 0 && errno == ESRCH) {
            // Gone between the scan and now: the next pass must not wait for an exit that already happened.
            QMetaObject::invokeMethod(this, &ProcessExitWatcher::fire, Qt::QueuedConnection);
        }
        return;
    }
    m_pidFd.reset(static_cast<int>(fd));
    m_notifier = new QSocketNotifier(m_pidFd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ProcessExitWatcher::fire);
}

ProcessExitWatcher::~ProcessExitWatcher()
{
    // The notifier must let go of the descriptor before it is closed.
    delete m_notifier;
    m_notifier = nullptr;
}

void ProcessExitWatcher::fire()
{
    if (m_fired) {
        return;
    }
    m_fired = true;
    if (m_notifier) {
        m_notifier->setEnabled(false);
    }
    // The handler may destroy this watcher.
    if (const auto onExit = m_onExit) {
        onExit();
    }
}

} // namespace platform
