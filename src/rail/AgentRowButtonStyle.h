#pragma once

#include "ui/Theme.h"

#include <QRectF>

class QPainter;

// The background and press behaviour of an agent row: a rounded fill in the accent colour when
// selected, else a faint primary fill while pressed or hovered, a white sheen fading down to the middle
// when selected or hovered, and a slight shrink while pressed. The row keeps the hover and press state.
struct AgentRowButtonStyle {
    bool selected = false;
    bool hovered = false;

    // The fill: selected 22 % accent, else pressed 12 %, hovered 7 %, otherwise clear primary.
    [[nodiscard]] Theme::Rgba fill(bool pressed) const;
    // The sheen's opacity at the top edge: 8 % when selected or hovered, else none.
    [[nodiscard]] double highlight() const;
    // The row's scale about its centre.
    [[nodiscard]] static double scale(bool pressed);

    // Paints the background in `box` part way between states: `hover` and `press` run from 0 (off) to 1
    // (on) while they animate.
    void paint(QPainter& painter, const QRectF& box, double hover, double press) const;
};
