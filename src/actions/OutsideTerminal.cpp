/*
 * Brings an outside agent's terminal to the front, presses keys in it and tells which terminal
 * holds it, leaving the work inside the terminal to ExternalTerminalInput. Focusing needs a second
 * step for tmux, where selecting a pane raises no window: the clients showing the session are
 * asked for, the parents of the single client are climbed until one owns a window, and that window
 * is activated. If this second step fails, the pane is already selected, and the failure's
 * sentence says so.
 */
#include "actions/OutsideTerminal.h"

#include "local_agents/ExternalTerminalInput.h"
#include "model/HerdrProtocol.h"
#include "platform/ProcessTable.h"
#include "platform/ProcessWindows.h"

namespace {

// How many parents are looked at before giving up, which also bounds the climb if the table ever
// gave parents in a circle.
constexpr int climbLimit = 8;
const QString noRaising = QStringLiteral("this desktop doesn't let Skelbrune bring its terminal window to the front.");

Failure paneOnly(const QString& why) { return HerdrProtocol::failure(QStringLiteral("Selected its tmux pane, but ") + why); }

// The one window that shows the session of `clients`: the windows of the nearest parent of its one
// client that has any. A failure says why none can be raised.
Result<quint32> terminalWindow(const std::optional<QList<int>>& clients,
                               const std::optional<QMultiHash<int, quint32>>& windows, const platform::ProcessTable& table)
{
    // Checked before the clients: without a window list, no answer from tmux could lead to a
    // window.
    if (!windows) {
        return paneOnly(noRaising);
    }
    if (!clients) {
        return paneOnly(QStringLiteral("tmux didn't say which terminal shows it."));
    }
    if (clients->isEmpty()) {
        return paneOnly(QStringLiteral("no terminal is showing its tmux session."));
    }
    const Failure ambiguous =
        paneOnly(QStringLiteral("its terminal window couldn't be told apart from others, so none was brought to the front."));
    if (clients->size() > 1) {
        return ambiguous;
    }
    int pid = clients->first();
    // The client's own pid is not looked up, only its parents. With client 900, parent 850 without
    // a window and grandparent 700 with one, the second step returns that window.
    for (int step = 0; step < climbLimit; ++step) {
        const auto process = table.info(pid);
        // A parent of 1 or less is the top of the process tree, so no terminal can be above it.
        if (!process || process->parent <= 1) {
            break;
        }
        pid = process->parent;
        const QList<quint32> found = windows->values(pid);
        if (found.size() == 1) {
            return found.first();
        }
        if (found.size() > 1) {
            return ambiguous;
        }
    }
    return paneOnly(QStringLiteral("its terminal window wasn't found."));
}

} // namespace

OutsideTerminal::OutsideTerminal() : OutsideTerminal(platform::ProcessWindows::system(), nullptr) {}

OutsideTerminal::OutsideTerminal(const platform::ProcessWindows& windows, const platform::ProcessTable* table)
    : m_windows(windows), m_table(table)
{
}

QCoro::Task<std::optional<OutsideTerminal::Host>> OutsideTerminal::host(ExternalProcess process)
{
    co_return co_await ExternalTerminalInput::host(std::move(process));
}

QCoro::Task<Status> OutsideTerminal::focus(HerdrAgent agent, platform::CancelToken cancel)
{
    // Both outlive every call; this object need not.
    const platform::ProcessWindows& windows = m_windows;
    const platform::ProcessTable& table = m_table ? *m_table : platform::ProcessTable::system();
    // Copied before `agent` is moved away below, since the tmux step needs the process again.
    const std::optional<ExternalProcess> process = agent.externalProcess;
    const ExternalTerminalInput::Action focusing = ExternalTerminalInput::Action::focus();
    const Result<Host> done = co_await ExternalTerminalInput::perform(focusing, std::move(agent), cancel);
    if (!done) {
        co_return done.failure();
    }
    if (*done != Host::tmux || !process) {
        co_return Done{};
    }
    // tmux only selects the pane; the terminal window that shows it stays where it was.
    const auto clients = co_await ExternalTerminalInput::tmuxClients(*process, std::move(cancel));
    const Result<quint32> window = terminalWindow(clients, windows.byProcess(), table);
    if (!window) {
        co_return window.failure();
    }
    if (!windows.activate(*window)) {
        co_return paneOnly(noRaising);
    }
    co_return Done{};
}

QCoro::Task<Status> OutsideTerminal::press(QString key, HerdrAgent agent, platform::CancelToken cancel)
{
    co_return co_await ExternalTerminalInput::press(std::move(key), std::move(agent), std::move(cancel));
}
