#pragma once

#include "local_agents/ExternalTerminalInput.h"

#include <QString>

#include <optional>

// What typing into an outside agent's terminal reads of the programs it asks. Pure.
namespace ExternalTerminalListings {

// The pane whose terminal is `device`, from "list-panes -a" lines of "<tty> <pane id>".
[[nodiscard]] std::optional<QString> paneOn(const QString& listing, const QString& device);

// One step of the climb through a process's parents, from the output of `ps -o ppid=,comm=`.
struct ParentStep {
    std::optional<ExternalTerminalInput::Host> host;  // the process is this terminal
    bool ends = false;                                // no terminal up here (a Herdr pane, or no reading)
    int parent = 0;                                   // else the next process to ask about; 0 when unreadable

    bool operator==(const ParentStep&) const = default;
};
[[nodiscard]] ParentStep parentStep(const QString& output);

} // namespace ExternalTerminalListings
