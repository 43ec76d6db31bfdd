#pragma once

#include "local_agents/TmuxDelivery.h"
#include "model/ExternalProcess.h"
#include "model/HerdrAgent.h"
#include "model/TerminalHost.h"
#include "platform/Cancellation.h"
#include "platform/ProcessTable.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

// Typing into the terminal an outside agent runs in: a Ghostty or Terminal tab through AppleScript where
// osascript exists, a tmux pane through TmuxDelivery (a paste of literal text and named keys, never a shell)
// on Linux. Main thread; the programs run without blocking it.
namespace ExternalTerminalInput {

using Host = TerminalHost;

// "Terminal", "Ghostty" or "tmux": the name used inside every sentence.
[[nodiscard]] inline QString name(Host host) { return terminalHostName(host); }
// The host of exactly "Terminal", "Ghostty" or "tmux"; nothing for any other text.
[[nodiscard]] std::optional<Host> hostNamed(const QString& text);
// "Sent to its Ghostty tab." / "Sent to its tmux pane.".
[[nodiscard]] QString sentSentence(Host host);

struct Action {
    enum class Kind { text, key, keyWithModifiers, focus };
    Kind kind = Kind::focus;
    QString text;       // the text, or the key name as Ghostty spells it
    QString modifiers;  // for keyWithModifiers, as Ghostty spells them ("control")

    [[nodiscard]] static Action typing(const QString& text) { return {Kind::text, text, {}}; }
    [[nodiscard]] static Action key(const QString& name) { return {Kind::key, name, {}}; }
    [[nodiscard]] static Action keyWith(const QString& name, const QString& modifiers)
    {
        return {Kind::keyWithModifiers, name, modifiers};
    }
    [[nodiscard]] static Action focus() { return {}; }
};

// The programs and process tree used; tests point them at fakes.
struct Tools {
    QString osascript = QStringLiteral("/usr/bin/osascript");
    QString ps = QStringLiteral("/bin/ps");
    const platform::ProcessTable* table = nullptr;  // nullptr: the system's
};
// Tests only: the tools every later call uses; also forgets the cached key names.
void install(const Tools& tools);

// The two AppleScript texts, byte for byte.
[[nodiscard]] const QString& ghosttyScript();
[[nodiscard]] const QString& terminalScript();
// The text split at every line break, empty pieces dropped, joined with single blanks; other control
// characters removed (nothing at all for text holding NUL).
[[nodiscard]] QString flattened(const QString& text);

// Runs osascript with exactly `arguments`, Skelbrune's own environment, no time-out. The exit status
// and the merged output; status -1 and the start error's sentence when it cannot be started.
[[nodiscard]] QCoro::Task<std::pair<int, QString>> osascript(QStringList arguments);

// The terminal the process runs in, by climbing its parents with `ps` (at most 8 steps); nothing
// inside a Herdr pane or when none is found.
[[nodiscard]] QCoro::Task<std::optional<Host>> host(ExternalProcess process);

// Finds the agent's tab or pane and carries out `action`; the host on success, else one sentence with its
// kind. A tmux pane is first taken out of any tmux mode; text typed there succeeds only once the pane shows
// it has left the program's input line, and fails as unconfirmed otherwise. Text that is nothing but control
// characters and blanks types nothing. A program that could not be started fails as `notStarted`.
// Cancelling `cancel` ends the work in a tmux pane at its next step.
[[nodiscard]] QCoro::Task<Result<Host>> perform(Action action, HerdrAgent agent, platform::CancelToken cancel = {});

// What typing a reply did: its outcome and, in a tmux pane, the pane before the paste its text stands on,
// once one was made.
struct Replied {
    Result<Host> outcome;
    std::optional<TmuxDelivery::PaneView> before;
};
// Types the reply `text` as `perform` does. In a tmux pane, `earlier` is its last try when that went
// unconfirmed: the pane is compared with the one before that try's paste; `afterStop` when the user stopped the
// agent since its last reply (TmuxDelivery::type).
[[nodiscard]] QCoro::Task<Replied> reply(QString text, std::optional<TmuxDelivery::Earlier> earlier, bool afterStop,
                                         HerdrAgent agent, platform::CancelToken cancel);

// The process ids of the tmux clients that show the session holding the agent's pane (its process
// `process`); nothing when tmux cannot say.
[[nodiscard]] QCoro::Task<std::optional<QList<int>>> tmuxClients(ExternalProcess process, platform::CancelToken cancel);

// Sends a named key, trying Ghostty's names for it in order; the name that worked is kept for later calls.
[[nodiscard]] QCoro::Task<Status> press(QString key, HerdrAgent agent, platform::CancelToken cancel);

// Interrupts the agent with `key` ("ctrl+c", else Escape) in its Ghostty tab or tmux pane, or in its
// Terminal tab by bringing that tab to the front and pressing the key through System Events.
// Fails with one sentence.
[[nodiscard]] QCoro::Task<Status> stop(HerdrAgent agent, QString key, platform::CancelToken cancel);
// The System Events script that presses `key` in the front application.
[[nodiscard]] QString stopScript(const QString& key);

} // namespace ExternalTerminalInput
