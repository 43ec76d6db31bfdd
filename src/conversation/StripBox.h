#pragma once

#include <QRect>

#include <optional>

// A box the conversation shows its lines in (a message's bubble, a card of the terminal excerpt). Where
// the scroll view's top edge would cut it, the box shows whole or, when there is room only for its last
// lines, is cut there: a card stands closed at the cut, its frame's top edge drawn there; a message's
// bubble stands open at the cut, square as a scrolled list clips it, so its last lines never read as a
// whole message.
class StripBox {
public:
    virtual ~StripBox() = default;

    // Its frame, in the widget's own coordinates.
    [[nodiscard]] virtual QRect frame() const = 0;
    // Cuts its frame at `y` (in its own coordinates, inside the frame), closed or open there; none: whole.
    virtual void closeFrameAt(std::optional<int> y) = 0;
    [[nodiscard]] virtual std::optional<int> frameClosedAt() const = 0;
};
