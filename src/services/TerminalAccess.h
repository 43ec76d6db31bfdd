#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Whether Skelbrune can type replies and Stop into one outside terminal application. On Linux the
// replies reach terminal tabs through tmux: a same-user tmux server needs no consent, so tmux is
// `allowed` once it is installed. Ghostty has no consent to ask for here and is never typed into
// directly, so a found Ghostty gives `unknown`. Nothing ever prompts.
namespace TerminalAccess {

enum class State {
    unknown,       // no usable answer (an application this system cannot be asked about)
    allowed,
    denied,        // kept for the record's sake: no Linux check gives it
    notRunning,
    notInstalled,
};

// The applications checked, by identifier (the name of their desktop entry where they have one).
inline constexpr const char* tmux = "tmux";
inline constexpr const char* ghostty = "com.mitchellh.ghostty";

// The case name ("unknown", "allowed", "denied", "notRunning", "notInstalled").
[[nodiscard]] QString name(State state);

// The check itself, blocking: reads PATH and the XDG data folders only. Any thread.
[[nodiscard]] State checkNow(const QString& app, bool ask);

// The same off the main thread; completes on the caller's thread. `ask` changes nothing on Linux.
[[nodiscard]] QCoro::Task<State> check(QString app, bool ask);

} // namespace TerminalAccess
