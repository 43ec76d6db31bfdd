#pragma once

#include <QList>

// How the conversation window's sections give way when its column needs more than the window. Pure: the
// window measures, this plans every height at once, and the window applies the plan once.
//
// The conversation gives way first: it takes what the column leaves, as long as that is at least a strip
// that shows a whole line; less, it goes with its rule and the room it leaves goes to the part below that
// takes it (the pad's excerpt, else the draft's field), so that no room stands blank.
// Then each part that can be lower than it would like gives way, in the order given, down to the least
// it must show whole (its floor). Once every part is at its floor they give way again in the same order
// down to their last resort, so what gives way last keeps its floor longest: a card's body, last in the
// window's order, scrolls in what is left only once the pad's keys have gone.
namespace GiveWay {

struct Part {
    int natural = 0;     // its height with room to spare
    int floor = 0;       // the least it must show whole
    int least = 0;       // its last resort, at most its floor
    bool whole = false;  // shown whole or not at all (a row): it gives way to its floor at once
};

// The height of each part, in order, when the column would be `over` too tall with every part at its
// natural height (zero or less: every part keeps it).
[[nodiscard]] QList<int> heights(const QList<Part>& parts, int over);

// The column as measured with every part at its natural height and the conversation shown with no height.
struct Column {
    int room = 0;               // the column's height
    int natural = 0;            // what it needs so
    int conversationSpace = 0;  // what the conversation takes beside its strip: its rule and the spacing
    int strip = 0;              // the least the conversation shows
    QList<Part> parts;          // what gives way after the conversation, in order
    qsizetype spare = -1;       // the part that takes the room left over (the conversation's, or a
                                // row's that gave way whole beyond the need), if any
};

struct Plan {
    int conversation = 0;  // the conversation's height; none: it goes, its rule with it
    QList<int> heights;    // each part's, in order
    friend bool operator==(const Plan&, const Plan&) = default;
};

[[nodiscard]] Plan plan(const Column& column);

} // namespace GiveWay
