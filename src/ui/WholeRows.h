#pragma once

#include <QList>
#include <QPair>
#include <QRect>

#include <functional>
#include <limits>
#include <optional>

class QPaintDevice;
class QWidget;

// The mask that lets a scroll view of any kind end on whole rows: while its content does not fit, its
// viewport shows only the rows it holds whole and ends on the gap after the last of them, never on a line
// cut at its edge. Text is rows of lines: the mask cuts a paragraph between two of its lines, never hides
// it whole. The view works the mask out again when it scrolls, resizes or its content is laid out anew,
// never while it paints, so a view at rest never repaints.
namespace WholeRows {

// A stretch of the content, top included and bottom not, in the content's coordinates. A whole span is one
// an edge of the view must not cut. The lead and the tail of a box are the padding above its first widget
// and below its last: the view does not end on a lead alone, nor begin on a tail alone, which would show a
// sliver of the box with nothing in it. A side span is what stands beside a paragraph's lines, from `left`
// to `right` (a symbol, a state, a button centred on them): it moves no edge, and shows only while whole,
// so an edge falls between the lines beside it rather than hiding them all with it. A box span is the part of
// a box that closes at a cut (closesAtCut) that its rows stand in: an edge that falls in it keeps the box's
// padding, `above` and `below`, between the box's closed edge and the row it shows nearest the cut, or half
// of it at least where the view's edge leaves no more.
struct Span {
    enum class Kind { whole, lead, tail, side, box };
    int top = 0;
    int bottom = 0;
    Kind kind = Kind::whole;
    int left = 0;
    int right = 0;
    const QWidget* widget = nullptr;  // the widget a side span or a box is, where it is one
    int above = 0;
    int below = 0;
};

// A line's top and bottom (one past its last row).
using Line = QPair<int, int>;

// The lines `widget` shows its text in, when it is a label with text, a text view or a widget that told
// them (setLines), top to bottom in `area`'s coordinates: those that reach below `from` and begin above
// `to`, each ending where the next begins (a line's height rounded up would reach into the next). Nothing
// for any other widget, or a text view whose text is not laid out yet.
[[nodiscard]] std::optional<QList<Line>> linesOf(const QWidget& widget, const QWidget& area,
                                                 int from = std::numeric_limits<int>::min(),
                                                 int to = std::numeric_limits<int>::max());

// The spans of the widgets `content` holds, for a view `viewHeight` high showing it from `shownFrom` down.
// A label or a read-only text view of more than one line gives its lines. A small box goes whole (no more
// than a fifth of the view: a row that paints its own plate and text, a field's label and its field), and
// so does a row of two or more widgets side by side up to half the view, unless it holds a paragraph of
// more than one line. Anything else would leave a wide blank where it goes: its widgets go one by one,
// between its lead and its tail; in a row side by side, what stands beside the paragraph is a side span.
[[nodiscard]] QList<Span> ofWidgets(const QWidget& content, int shownFrom, int viewHeight);

// The spans between consecutive edges of rows or lines, `edges` top to bottom in the content's coordinates.
[[nodiscard]] QList<Span> between(const QList<int>& edges);

// Where the rows a view shows may begin, at or below `edge`: moved down off every whole span it cuts and every
// tail it would begin on, and, in a box it cuts, onto the top of the box's first row shown, far enough below
// `edge` that half the box's padding at least stands in the view above that row.
[[nodiscard]] int clearTop(int edge, const QList<Span>& spans);
// Where the rows a view shows may end, at or above `edge`: moved up off every whole span it cuts and every
// lead it would end on, and, in a box it cuts, onto the foot of the box's last row shown, far enough above
// `edge` that half the box's padding at least stands in the view below that row.
[[nodiscard]] int clearBottom(int edge, const QList<Span>& spans);
// How far above `top`, where rows begin, and below `bottom`, where they end, the boxes cut there close: their
// padding, a box's inside another's added to the other's.
[[nodiscard]] int closedAbove(int top, const QList<Span>& spans);
[[nodiscard]] int closedBelow(int bottom, const QList<Span>& spans);

// Masks `viewport`, which shows `content` from `shownFrom` down, to the whole spans in view, below the
// `covered` points at its top that a heading laid over it hides; a side span its edges cut is hidden (a
// widget masked away, a widget that told what it paints beside its lines learns its shownPart). A box the
// mask's edge cuts shows its padding beyond the rows it shows, or as much of it as the view holds (half at
// least), its fill and nothing else: what it holds is masked to those rows, a paragraph cut from its next
// line on. It shows all when the content fits, and when
// nothing is cut or no whole span fits; the boxes the view's edges cut are told all the same. The mask is set
// only when it changes, and so is what a box in the content learns of the cut (closesAtCut). Returns the band
// shown, in the content's coordinates, the boxes' padding at its ends included.
Span show(QWidget& viewport, const QWidget& content, int shownFrom, const QList<Span>& spans, int covered = 0);

// Takes the mask away, for a view that no longer scrolls or no longer keeps to whole rows; the boxes in
// `content`, when given, show whole again.
void showAll(QWidget& viewport, const QWidget* content = nullptr);

// Tells where `widget`, which paints its text itself, stands its lines, top to bottom, and what it paints
// beside them (a symbol, a state centred on them), each in its own coordinates and asked for when the view
// moves: an edge may then fall between its lines, as in a label's, and what stands beside them shows only
// while whole (the widget paints it only where its shownPart holds it whole).
void setLines(QWidget& widget, std::function<QList<Line>()> lines, std::function<QList<QRect>()> beside = {});

// Marks `row` as one that goes whole whatever it holds, while it is small beside its view: an option a click
// picks, read as one, or a short entry of a list. Taller than half its view, hiding it whole would leave that
// much blank, and taller than the view it could never show: it is its rows then.
void keepWhole(QWidget& row);
// Whether `row` goes whole at an edge of a view `viewHeight` high: it is marked so and no taller than half
// the view.
[[nodiscard]] bool keptWhole(const QWidget& row, int viewHeight);
// Whether `widget` is a label, a read-only text view or a widget that told its lines, of more than one
// line: text an edge may cut between its lines.
[[nodiscard]] bool isParagraph(const QWidget& widget);

// The shape of a box that closes at a cut: the padding it keeps above its first row and below its last,
// which a cut keeps too, and the part of it the box covers, in its own coordinates.
struct Closing {
    int above = 0;
    int below = 0;
    QRect part;
};

// Marks `box`, a widget that paints a rounded box or plate behind what it holds: where a mask or the
// view's edge cuts it, it is told so (and repainted, only then), and paints its box within shownPart(),
// so the box closes its padding beyond the cut's last row (above its first, at the top), or at the view's
// edge where that leaves half of it at least, rather than being cut square or on its text. `shape` tells its padding and its part, asked for as the view moves: by default its layout's
// top and bottom margins, and all of it.
void closesAtCut(QWidget& box, std::function<Closing()> shape = {});
[[nodiscard]] Closing closingOf(const QWidget& box);
// Whether `box` closes at a cut: a small box that holds one is no row of its own, as its rows and not
// the blank of its padding are what an edge must not cut.
[[nodiscard]] bool closesAtCutMarked(const QWidget& box);
// The part of `box` a mask shows, in its own coordinates: its whole rect where no mask cuts it.
[[nodiscard]] QRect shownPart(const QWidget& box);

// Paints `content` into `device` as it stands once scrolled: what a mask hides now drawn, and every box
// whole (for a look at what lies out of sight). Nothing it shows changes.
void renderWhole(QWidget& content, QPaintDevice& device);

} // namespace WholeRows
