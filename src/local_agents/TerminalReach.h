#pragma once

#include "model/ExternalProcess.h"
#include "model/TerminalHost.h"
#include "platform/ProcessTable.h"
#include "platform/Result.h"

#include <QString>

// Whether keys typed into an outside agent's terminal reach the agent, and the sentences said when they
// would not. Shared by the typing of every terminal and by the tmux delivery; calls neither. Pure but for
// the process table it is given.
namespace TerminalReach {

// The agent's process still runs and is the one discovery found.
[[nodiscard]] bool sameProcess(const ExternalProcess& process, const platform::ProcessTable& table);

// Who reads the keys typed into the agent's terminal now.
enum class Hold {
    agent,          // the agent, key by key: it holds its terminal, which neither edits lines nor echoes
    gone,           // the agent ended (or another process took its id): its shell reads them
    suspended,      // stopped (Ctrl-Z): its shell, which took the terminal back, reads them
    background,     // running, but another process group holds the terminal (it was put in the background)
    programOpen,    // a program the agent opened (a pager, an editor) reads the terminal
    notReadingKeys, // the terminal gathers lines and echoes them: the agent is quitting, or reads whole lines
};
// Read afresh from the process table and the terminal at every call: the agent's process must run in its
// terminal's foreground group, no process it started in that group may read the terminal (a launcher or a
// wrapper above the agent is no such process, nor a copy of the agent forked that has not yet started the
// program it forked for), and the terminal must be in the mode a program reading keys one by one sets
// (canonical input and echo off). Reads /proc and opens the terminal: call it off the main thread.
[[nodiscard]] Hold hold(const ExternalProcess& process, const platform::ProcessTable& table);
// Whether the agent's process is stopped (`hold`'s `suspended`), from the process table alone: what a scan needs
// of every agent, without opening its terminal or walking what it started.
[[nodiscard]] bool suspended(const ExternalProcess& process, const platform::ProcessTable& table);

// "tab" or "pane".
[[nodiscard]] QString place(TerminalHost host);
// "Couldn't type into tmux: " and the last line of `reply`.
[[nodiscard]] Failure couldNotType(TerminalHost host, const QString& reply);
// "Couldn't find this agent's tmux pane, so nothing was sent."
[[nodiscard]] Failure notFound(TerminalHost host);

// Why nothing was typed: the agent does not hold its terminal (`hold` is not `agent`). `reply` for a reply,
// whose draft is kept; else for keys.
[[nodiscard]] Failure notHeld(Hold hold, TerminalHost host, bool reply);
// Why Enter was not pressed after the reply was typed: the agent lost its terminal meanwhile. Of the kind
// `unconfirmed`: the text may stand where it was typed.
[[nodiscard]] Failure enterWithheld(Hold hold, TerminalHost host);

} // namespace TerminalReach
