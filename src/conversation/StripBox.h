#pragma once

#include <QRect>

#include <optional>

// A box the conversation shows its lines in (a message's bubble, a card of the terminal excerpt). Where
// the scroll view's top edge would cut it, the box shows whole or, when there is room only for its last
// lines, stands closed at the cut: its frame's top edge drawn there rather than cut off.
class StripBox {
public:
    virtual ~StripBox() = default;

    // Its frame, in the widget's own coordinates.
    [[nodiscard]] virtual QRect frame() const = 0;
    // Draws its frame's top edge at `y` (in its own coordinates, inside the frame); none: whole.
    virtual void closeFrameAt(std::optional<int> y) = 0;
    [[nodiscard]] virtual std::optional<int> frameClosedAt() const = 0;
};
