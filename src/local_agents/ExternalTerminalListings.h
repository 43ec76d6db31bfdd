#pragma once

#include "model/TerminalHost.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What typing into an outside agent's terminal reads of the programs it asks. Pure.
namespace ExternalTerminalListings {

// The pane whose terminal is `device`, from "list-panes -a" lines of "<tty> <pane id>".
[[nodiscard]] std::optional<QString> paneOn(const QString& listing, const QString& device);

// One step of the climb through a process's parents, from the output of `ps -o ppid=,comm=`.
struct ParentStep {
    std::optional<TerminalHost> host;  // the process is this terminal
    bool ends = false;                                // no terminal up here (a Herdr pane, or no reading)
    int parent = 0;                                   // else the next process to ask about; 0 when unreadable

    bool operator==(const ParentStep&) const = default;
};
[[nodiscard]] ParentStep parentStep(const QString& output);

// What a tmux pane shows at one moment.
struct PaneView {
    PaneView() = default;
    PaneView(bool inMode, int cursorY, QStringList lines, int cursorX = 0, QStringList solid = {})
        : inMode(inMode), cursorY(cursorY), lines(std::move(lines)), cursorX(cursorX), solid(std::move(solid))
    {
    }

    bool inMode = false;  // a tmux mode (copy mode, a chooser) has the pane and would take keys itself
    int cursorY = 0;
    QStringList lines;
    int cursorX = 0;
    // The lines with their dim cells (a placeholder, and an inverse cell just before one: the program's own
    // cursor over the placeholder's start) as blanks; empty when the pane's attributes were not read, and then
    // every cell counts.
    QStringList solid;

    bool operator==(const PaneView&) const = default;
};
// The format of the line that comes before the pane's lines.
[[nodiscard]] QString paneViewFormat();
// The view from that line followed by the output of "capture-pane -p -e" (its attributes as escape
// sequences, of which only dim is kept); nothing when the line is unreadable.
[[nodiscard]] std::optional<PaneView> paneView(const QString& output);
// The row of the program's input line: the cursor's row, or the row above it when the cursor's row is blank
// (a line break the program put into its input). Only its row is read of the cursor, never its column.
[[nodiscard]] int inputRow(const PaneView& view);
// What the program's input line shows, its blanks left out (programs wrap and indent their input lines as
// they please).
[[nodiscard]] QString inputLine(const PaneView& view);
// Whether `text`, as typed, still sits in the program's input line: the line shows its end.
[[nodiscard]] bool holds(const PaneView& view, const QString& text);
// Whether the input line `input`, which showed `emptyInput` before `text` was pasted and does not hold the
// text, shows a mark a program folds a long paste into, and not a part of the text (cut short, or changed
// on its way): what the paste added to the line (the line less what it shares with the empty line at its
// start and at its end) repeats no run of the text of 8 characters, or of all it added when shorter.
// Blanks are left out, as in inputLine.
[[nodiscard]] bool showsFoldMark(const QString& input, const QString& emptyInput, const QString& text);

// Programs fold only long pastes into a mark, and a mark is short: a shorter text is never taken for folded,
// nor a longer addition to the line for a mark.
constexpr qsizetype foldedLength = 100;
constexpr qsizetype longestMark = 64;

// How a pane after a paste of `text` compares with the pane `before` it. The input line is found in `before`
// (inputRow; a blank cursor row may be its own input line too) and read at the same row afterwards (or
// higher up by as many rows as the screen scrolled, once what it shows reaches the bottom row), so a cursor a
// program parks elsewhere afterwards does not move it. A text longer than the screen has landed when its end
// fills the screen from the top row.
enum class Landing {
    pending, // neither the text nor a mark shows there yet, also where the row above the input line changed (the
             // program may have taken the keys and shown another screen: only the cursor tells that, see
             // TmuxDelivery)
    landed,  // the input line (and the rows it wraps onto) gained the whole text: it shows what it showed, less
             // any part of it the text replaced (a placeholder), with the text in that place; the row above it
             // shows what it showed, and the cursor stands on those rows
    folded,  // the same, with a mark in the text's place (a text of `foldedLength` or more, a mark of at most
             // `longestMark` characters that repeats none of it)
};
[[nodiscard]] Landing landing(const PaneView& before, const PaneView& after, const QString& text);
// What the program's input line holds (PromptMark::held of its row), its dim cells left out: empty when it
// holds nothing yet, so a reply may be typed there.
[[nodiscard]] QString inputHeld(const PaneView& view);
// What the input line shows to a reader, dim cells and all, for a sentence to quote; empty when `inputHeld` is.
[[nodiscard]] QString inputShown(const PaneView& view);
// Whether the input line, with the rows above it that it wraps from, holds exactly `text` (blanks, box edges
// and one leading mark left out), and nothing else.
[[nodiscard]] bool holdsExactly(const PaneView& view, const QString& text);

} // namespace ExternalTerminalListings
