#pragma once

#include "model/HerdrMachine.h"
#include "model/SshSystem.h"

#include <QString>

#include <optional>

// What this computer holds about reaching a saved machine: Herdr's client's metadata cache and the
// folder of the connections Herdr shares. Read afresh before each command line that reaches the
// machine, since Herdr writes both whenever it connects. A few small reads; callable from any thread.
namespace MachineAccess {

// Both, for `machine`'s command lines, with the sharing folder under `system.controlRoot`.
[[nodiscard]] HerdrMachine::Access read(const HerdrMachine& machine, const SshSystem& system);

// The cached metadata, or nothing when no usable cache file exists. Reads
// "$XDG_STATE_HOME/herdr/client/ssh-metadata/<id>.json" (default state folder "~/.local/state"): a
// regular file, not a link, of at most 16,384 bytes.
[[nodiscard]] std::optional<HerdrMachine::Metadata> metadata(const HerdrMachine& machine);

// "<sharing folder>/<name>-%C", only when the sharing folder "<controlRoot>/hssh-<effective user id>" is
// a real folder of this user with mode 0700. The name is the one Herdr gives the machine's socket.
[[nodiscard]] std::optional<QString> controlPath(const HerdrMachine& machine, const SshSystem& system);

} // namespace MachineAccess
