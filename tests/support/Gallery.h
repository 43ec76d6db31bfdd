#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

class QWidget;

// Renders views for the gallery and for tests that look at what a view draws. Gallery cases live in a
// suite named Gallery in each test folder; scripts/gallery runs them with SKELBRUNE_GALLERY_DIR set.
// CTest lists every program's tests together, so a case name is unique across folders.
//
// Every render first settles the view's window as a user would find it: shown (a hidden window is shown
// with the pointer away from it), laid out until nothing moves, and painted through its backing store,
// which is where a window draws on screen (render() and grab() paint another way and can hide what the
// screen shows). A window that still moves after many turns fails the running test, as does one that,
// settled and painted, still asks for a layout, resizes or paints over the next few turns (counted, not
// waited for): only a widget that declared its animation may go on painting. Then the layout check runs
// on the window and on every window it opened (a sheet's): each fault fails the running test. The
// picture holds those windows too, where they stand. A case of a suite named Gallery that never settles
// a window this way fails too.
class QAbstractScrollArea;
class QScrollArea;

namespace Gallery {

// Each renders a view as it stands in its window: one without a palette of its own takes the overlay palette.

// `widget` at its size and `scale` device pixels per point, on a transparent background.
[[nodiscard]] QImage render(QWidget& widget, double scale = 1);
// With SKELBRUNE_GALLERY_DIR set, saves `image` as "<name>@<scale>x.png" over the overlays' dark backdrop.
void save(const QImage& image, const QString& name);
// Renders at 1× and 2×, saves both, returns the 1× image.
QImage renderBoth(QWidget& widget, const QString& name);
// The unpremultiplied colour at the logical point `point` of an image rendered at any scale.
[[nodiscard]] QColor at(const QImage& image, QPointF point);

// Renders `view` at `size` over black, as over a dark desktop; with SKELBRUNE_GALLERY_DIR set, also
// writes it there as `name`.png.
[[nodiscard]] QImage render(QWidget& view, QSizeF size, const char* name);
// Pixels inside `area` light enough to be the views' white text or lights on their dark surface.
[[nodiscard]] int brightPixels(const QImage& image, const QRect& area);
// The runs of light pixels down column `x`, as [first, last] rows.
[[nodiscard]] QList<QPair<int, int>> brightRunsDown(const QImage& image, int x);
// The smallest rectangle holding every light pixel; empty when there is none.
[[nodiscard]] QRect brightBounds(const QImage& image);

// Settles the window of `widget` and the windows it opened as every render does, and runs the layout
// check on each, for a case that draws its picture itself (windows where they stand on a screen).
void settleAndCheck(QWidget& widget, const QString& name);

// What the shown `window` still asks for once it should have settled: layout requests, resizes or paints
// over turns of the event loop, counted. Empty once it has settled and stays so.
[[nodiscard]] QString restless(QWidget& window);

// Declares that `widget` shows an animation (a spinner, the typing dots): it may repaint once settled.
void showsAnimation(const QWidget& widget);

// How many times a window was settled in this run; a gallery case settles at least one.
[[nodiscard]] int settles();

// The runs of text `widget` paints itself (its children's aside), in the order drawn: a line each for
// text it lays out in lines.
[[nodiscard]] QStringList paintedTexts(QWidget& widget);

// The layout check, one sentence per fault of `window` as it stands: a shown text label lower than its
// text needs at its width or running into a widget beside it, a one-line label narrower than its line, a
// field or a button lower than its line of text, a shown widget reaching past its parent or the window's
// edge (content scrolled inside a scroll view is exempt), two shown widgets side by side that overlap (a
// surface laid over the content, the pages of a stack, a backdrop or layer no layout places are meant
// to), a shown widget squeezed to nothing (a scroll view may give way so), a scroll bar shown with
// nothing to scroll (no range, or only blank out of sight), a scroll view lower than a row of fixed
// height that it scrolls, a scrolling middle of the kit's (a `PanelScrollArea`) or a view masked to whole
// rows ending on a line cut at its edge, or a mask that leaves a blank where it hid a line or a box whole
// (blanksWhereMasked). And a button, a link, a label or any text a widget paints itself (each run
// where it was drawn, found by painting the widget into a recorder) whose text reads at less than 4.5:1
// against what lies behind it in the window's picture (its ink, the pixel standing out most, against the
// most common pixel of its text's box); a disabled control, text whose label carries the kit's metadata
// role (TextLabel::setMetadata: times, the conversation's footer, set faint on purpose, whatever their
// colour), an empty editor's placeholder, a terminal's screen, a chevron or other symbol, text under a widget drawn over
// it, and text drawn through a graphics effect at work are exempt; a symbol a control draws (a back
// chevron, a close cross) is held to 3:1 against what lies around it. And any text drawn in a face the kit
// does not use (its face, its monospaced and serif faces and its symbols' font): a widget nobody gave a
// font draws in the desktop's.
[[nodiscard]] QStringList layoutFaults(const QWidget& window);

// The widgets holding no other, and the lines of paragraphs, that `area` shows only in part, cut at the
// edge of what it shows: a scrolling middle that ends on a gap has none.
[[nodiscard]] QStringList cutAtTheEdge(const QAbstractScrollArea& area);

// Where the mask of `area`'s view hides more than the edge cut, one sentence each: at its top or foot it
// hides whole a line, or a widget, that the edge never reached, and leaves a blank taller than the row it
// cut and the spacing after it. A row is a line of a paragraph, a widget holding none, one kept whole, or a
// small box or row of widgets side by side that holds no paragraph. A heading laid over the view's top is
// its edge there. And whatever hid it: a blank at an edge, taller than a line and the spacing after it,
// where a line of a paragraph (text of several lines) that the edge never reached stood hidden.
[[nodiscard]] QStringList blanksWhereMasked(const QScrollArea& area);

// Where the edge of what `area`'s view shows cuts a box, one sentence each: a widget holding others that
// paints its own fill on the row at the edge, cut square rather than closed; and a box that closes at a
// cut (WholeRows::closesAtCut) closing nearer the rows it shows than its padding, or than half of it where it
// closes at the view's edge.
[[nodiscard]] QStringList boxesAtTheEdge(const QScrollArea& area);

// The tallest band across the view of `area` that shows none of its content: above the first row it shows
// whole, between two, or below the last. Its rows are what the content's columns stack, a column in a
// column giving its own and a paragraph its lines, and what stands laid over the view (a heading over its
// top); one cut at the view's edge or masked away shows nothing. A card's list that ends on whole rows
// leaves no more than the spacing between two.
[[nodiscard]] int tallestBlankIn(const QAbstractScrollArea& area);
// The same for a `view` that shows `content`, a widget inside it, without scrolling it (a terminal's
// excerpt in its box): the tallest band of `view` that none of its rows fills.
[[nodiscard]] int tallestBlankIn(const QWidget& view, const QWidget& content);

} // namespace Gallery
