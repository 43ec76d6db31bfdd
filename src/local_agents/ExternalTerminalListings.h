#pragma once

#include "local_agents/ExternalTerminalInput.h"

#include <QString>
#include <QStringList>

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

// What a tmux pane shows at one moment.
struct PaneView {
    bool inMode = false;  // a tmux mode (copy mode, a chooser) has the pane and would take keys itself
    int cursorY = 0;
    QStringList lines;

    bool operator==(const PaneView&) const = default;
};
// The format of the line that comes before the pane's lines.
[[nodiscard]] QString paneViewFormat();
// The view from that line followed by the output of "capture-pane -p"; nothing when the line is unreadable.
[[nodiscard]] std::optional<PaneView> paneView(const QString& output);
// What the program's input line shows, its blanks left out (programs wrap and indent their input lines as
// they please): the cursor's line, or the line above it when the cursor's line is blank (a line break the
// program put into its input).
[[nodiscard]] QString inputLine(const PaneView& view);
// Whether `text`, as typed, still sits in the program's input line: the line shows its end.
[[nodiscard]] bool holds(const PaneView& view, const QString& text);
// Whether the input line `input`, which showed `emptyInput` before `text` was pasted and does not hold the
// text, shows a mark a program folds a long paste into, and not a part of the text (cut short, or changed
// on its way): what the paste added to the line (the line less what it shares with the empty line at its
// start and at its end) repeats no run of the text of 8 characters, or of all it added when shorter.
// Blanks are left out, as in inputLine.
[[nodiscard]] bool showsFoldMark(const QString& input, const QString& emptyInput, const QString& text);

} // namespace ExternalTerminalListings
