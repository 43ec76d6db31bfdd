#pragma once

#include "model/ExternalProcess.h"
#include "model/HerdrAgent.h"
#include "model/TerminalHost.h"
#include "platform/Cancellation.h"
#include "platform/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class ProcessTable;
class ProcessWindows;
} // namespace platform

// Working a screen in an outside agent's terminal tab or pane from the app: which terminal holds it,
// bringing it to the front, pressing one named key. Outcomes go to the caller, not to a status line.
// The hub's actions hold the real one (`AgentActions::outsideTerminal`); tests give a fake. Main thread;
// each call ends harmlessly after its caller is gone.
class OutsideTerminal {
public:
    using Host = TerminalHost;

    // On the app's own desktop and process table.
    OutsideTerminal();
    // `windows` and `table` (nullptr: the system's) outlive every call.
    OutsideTerminal(const platform::ProcessWindows& windows, const platform::ProcessTable* table);
    virtual ~OutsideTerminal() = default;
    OutsideTerminal(const OutsideTerminal&) = delete;
    OutsideTerminal& operator=(const OutsideTerminal&) = delete;

    // The terminal `process` runs in; nothing inside a Herdr pane or when none is found.
    virtual QCoro::Task<std::optional<Host>> host(ExternalProcess process);
    // Brings the agent's tab or pane to the front; for a tmux pane also the one terminal window that shows
    // it, found as the nearest parent process of the session's one tmux client that has windows. Fails with
    // one sentence, also when the pane was selected but no single window could be raised. The programs it
    // runs end once `cancel` is cancelled.
    virtual QCoro::Task<Status> focus(HerdrAgent agent, platform::CancelToken cancel);
    // Presses a named key ("up", "enter", "escape", …) there, only while the agent holds its terminal. Fails
    // with one sentence; ends once `cancel` is cancelled.
    virtual QCoro::Task<Status> press(QString key, HerdrAgent agent, platform::CancelToken cancel);

private:
    const platform::ProcessWindows& m_windows;
    const platform::ProcessTable* m_table;
};
