#pragma once

#include <QList>
#include <QRect>

class QWidget;

// The mask that lets a scroll view of any kind end on whole rows: while its content does not fit, its
// viewport shows only the rows it holds whole and ends on the gap after the last of them, never on a line
// cut at its edge. The view works the mask out again when it scrolls, resizes or its content is laid out
// anew, never while it paints, so a view at rest never repaints.
namespace WholeRows {

// A stretch of the content, top included and bottom not, in the content's coordinates. A whole span is one
// an edge of the view must not cut. The lead and the tail of a box are the padding above its first widget
// and below its last: the view does not end on a lead alone, nor begin on a tail alone, which would show a
// sliver of the box with nothing in it.
struct Span {
    enum class Kind { whole, lead, tail };
    int top = 0;
    int bottom = 0;
    Kind kind = Kind::whole;
};

// The spans of the widgets `content` holds, for a view `viewHeight` high: a small box goes whole (no more
// than a fifth of the view: a row that paints its own plate and text, a field's label and its field), and
// so does a row of two or more widgets side by side up to half the view. Anything taller would leave a wide
// blank where it goes: its widgets go one by one, between its lead and its tail.
[[nodiscard]] QList<Span> ofWidgets(const QWidget& content, int viewHeight);

// The spans between consecutive edges of rows or lines, `edges` top to bottom in the content's coordinates.
[[nodiscard]] QList<Span> between(const QList<int>& edges);

// Masks `viewport`, which shows `content` from `shownFrom` down, to the whole spans in view. It shows all
// when the content fits, when nothing is cut, or when no whole span fits. The mask is set only when it
// changes, and so is what a box in the content learns of the cut (closesAtCut). Returns the part shown, in
// the content's coordinates.
Span show(QWidget& viewport, const QWidget& content, int shownFrom, const QList<Span>& spans);

// Takes the mask away, for a view that no longer scrolls or no longer keeps to whole rows; the boxes in
// `content`, when given, show whole again.
void showAll(QWidget& viewport, const QWidget* content = nullptr);

// Marks `box`, a widget that paints a rounded box or plate behind what it holds: where a mask cuts it, it
// is told so (and repainted, only then), and paints its box within shownPart(), so the box closes above the
// cut (below it, at the top) rather than being cut square.
void closesAtCut(QWidget& box);
// The part of `box` a mask shows, in its own coordinates: its whole rect where no mask cuts it.
[[nodiscard]] QRect shownPart(const QWidget& box);

} // namespace WholeRows
