#pragma once

#include "platform/UniqueFd.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

// Calls `onExit` once, on the main thread, when the process `pid` ends. Works for any process of the
// user, not only children (a pidfd). A process already gone when watched counts as ended: `onExit` runs
// from a queued call. Where the system cannot watch processes, `onExit` never runs. Destroying the
// watcher stops it and closes its descriptor.
class ProcessExitWatcher final : public QObject {
    Q_OBJECT
public:
    ProcessExitWatcher(int pid, std::function<void()> onExit, QObject* parent = nullptr);
    ~ProcessExitWatcher() override;

    [[nodiscard]] int pid() const { return m_pid; }

private:
    void fire();

    int m_pid;
    std::function<void()> m_onExit;
    UniqueFd m_pidFd;
    QSocketNotifier* m_notifier = nullptr;
    bool m_fired = false;
};

} // namespace platform
