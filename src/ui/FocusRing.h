#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// The ring a control draws while it has the keyboard focus (the look's `focusRing`), so that a keyboard
// user sees where Tab went.
namespace FocusRing {

// Whether `widget` shows its ring now: it has the focus and the keyboard brought it there.
[[nodiscard]] bool shown(const QWidget& widget);
// Strokes the ring just inside `box`, a rounded rectangle with corners of `radius`.
void paintInside(QPainter& painter, const QRectF& box, double radius);
// For a push button drawn by a style sheet: a border as wide as the ring, clear until the ring is `shown`;
// `paddingX` and `paddingY` are the look's, the border taken from them so the button keeps its size. The
// button must `follow` the focus for the ring to show.
[[nodiscard]] QString pushButtonRules(double paddingX, double paddingY);
// Keeps a style-sheet button's ring to `shown`: the focus a window hands out as it opens, or a click,
// leaves it clear.
void follow(QWidget& button);

} // namespace FocusRing
