#pragma once

#include <QList>

class QWidget;

// The mask that lets a scroll view of any kind end on whole rows: while its content does not fit, its
// viewport shows only the rows it holds whole and ends on the gap after the last of them, never on a line
// cut at its edge. The view works the mask out again when it scrolls, resizes or its content is laid out
// anew, never while it paints, so a view at rest never repaints.
namespace WholeRows {

// A stretch of the content, top included and bottom not, in the content's coordinates, that an edge of the
// view must not cut.
struct Span {
    int top = 0;
    int bottom = 0;
};

// The spans of the widgets `content` holds, for a view `viewHeight` high: a small box goes whole (no more
// than a fifth of the view: a row that paints its own plate and text, a field's label and its field), and
// so does a row of two or more widgets side by side up to half the view. Anything taller would leave a wide
// blank where it goes: its widgets go one by one.
[[nodiscard]] QList<Span> ofWidgets(const QWidget& content, int viewHeight);

// The spans between consecutive edges of rows or lines, `edges` top to bottom in the content's coordinates.
[[nodiscard]] QList<Span> between(const QList<int>& edges);

// Masks `viewport`, which shows `content` from `shownFrom` down, to the whole spans in view. It shows all
// when the content fits, when nothing is cut, or when no whole span fits. The mask is set only when it
// changes.
void show(QWidget& viewport, const QWidget& content, int shownFrom, const QList<Span>& spans);

// Takes the mask away, for a view that no longer scrolls or no longer keeps to whole rows.
void showAll(QWidget& viewport);

} // namespace WholeRows
