#pragma once

#include <QList>

// How the conversation window's sections give way when its column needs more than the window: each part
// that can be lower than it would like, in the order they give way. The first gives way first, down to
// the least it must show whole (its floor). Once every part is at its floor they give way again in the
// same order down to their last resort, so what gives way last keeps its floor longest (a card's body
// scrolls in what is left only once nothing else can give). Pure.
namespace GiveWay {

struct Part {
    int natural = 0;  // its height with room to spare
    int floor = 0;    // the least it must show whole
    int least = 0;    // its last resort, at most its floor
};

// The height of each part, in order, when the column would be `over` too tall with every part at its
// natural height (zero or less: every part keeps it).
[[nodiscard]] QList<int> heights(const QList<Part>& parts, int over);

} // namespace GiveWay
