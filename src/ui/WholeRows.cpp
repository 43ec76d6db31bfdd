#include "ui/WholeRows.h"

#include <QBoxLayout>
#include <QRegion>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace WholeRows {

namespace {

// Whether `widget`, holding `children`, goes whole at an edge of a view `viewHeight` high.
bool goesWhole(const QWidget& widget, const QList<const QWidget*>& children, int viewHeight)
{
    if (children.isEmpty() || widget.height() <= viewHeight / 5) {
        return true;
    }
    if (children.size() < 2 || widget.height() > viewHeight / 2) {
        return false;
    }
    if (const auto* box = qobject_cast<const QBoxLayout*>(widget.layout());
        box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft)) {
        return true;
    }
    // A line across meets them all.
    int top = children.front()->geometry().top();
    int bottom = children.front()->geometry().bottom();
    for (const QWidget* child : children) {
        top = std::max(top, child->geometry().top());
        bottom = std::min(bottom, child->geometry().bottom());
    }
    return top <= bottom;
}

void collect(const QWidget& widget, int offset, int viewHeight, QList<Span>& spans)
{
    QList<const QWidget*> children;
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden() && !child->geometry().isEmpty()) {
            children << child;
        }
    }
    if (goesWhole(widget, children, viewHeight)) {
        spans << Span{offset, offset + widget.height()};
        return;
    }
    int first = widget.height();
    int last = 0;
    for (const QWidget* child : std::as_const(children)) {
        collect(*child, offset + child->y(), viewHeight, spans);
        first = std::min(first, child->y());
        last = std::max(last, child->y() + child->height());
    }
    if (first > 0) {
        spans << Span{offset, offset + first, Span::Kind::lead};
    }
    if (last < widget.height()) {
        spans << Span{offset + last, offset + widget.height(), Span::Kind::tail};
    }
}

// The top edge of what the view shows, moved off every whole span it cuts and every tail it would begin on.
int clearTop(int edge, const QList<Span>& spans)
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const Span& span : spans) {
            const bool cuts = span.kind == Span::Kind::whole && span.top < edge && edge < span.bottom;
            const bool tailAlone = span.kind == Span::Kind::tail && span.top <= edge && edge < span.bottom;
            if (cuts || tailAlone) {
                edge = span.bottom;
                moved = true;
            }
        }
    }
    return edge;
}

// The bottom edge, moved off every whole span it cuts and every lead it would end on.
int clearBottom(int edge, const QList<Span>& spans)
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const Span& span : spans) {
            const bool cuts = span.kind == Span::Kind::whole && span.top < edge && edge < span.bottom;
            const bool leadAlone = span.kind == Span::Kind::lead && span.top < edge && edge <= span.bottom;
            if (cuts || leadAlone) {
                edge = span.top;
                moved = true;
            }
        }
    }
    return edge;
}

const char* const closesProperty = "skelbruneClosesAtCut";
const char* const shownProperty = "skelbruneShownPart";

// Tells the boxes in `content` (itself included) what of them the band from `top` to `bottom`, in the
// content's coordinates, shows; a box whose part changes repaints.
void tellBoxes(const QWidget& content, int top, int bottom)
{
    QList<QWidget*> boxes = content.findChildren<QWidget*>();
    boxes.prepend(const_cast<QWidget*>(&content));
    for (QWidget* box : std::as_const(boxes)) {
        if (!box->property(closesProperty).toBool()) {
            continue;
        }
        const QPoint at = box == &content ? QPoint(0, 0) : box->mapTo(&content, QPoint(0, 0));
        QRect part = box->rect();
        part.setTop(std::max(part.top(), top - at.y()));
        part.setBottom(std::min(part.bottom(), bottom - at.y() - 1));
        // A box the band holds whole, or one it misses (the mask hides it anyway), keeps its whole shape.
        const QVariant told = part == box->rect() || part.isEmpty() ? QVariant() : QVariant(part);
        if (told != box->property(shownProperty)) {
            box->setProperty(shownProperty, told);
            box->update();
        }
    }
}

} // namespace

void closesAtCut(QWidget& box) { box.setProperty(closesProperty, true); }

QRect shownPart(const QWidget& box)
{
    const QVariant told = box.property(shownProperty);
    return told.isValid() ? told.toRect() & box.rect() : box.rect();
}

QList<Span> ofWidgets(const QWidget& content, int viewHeight)
{
    QList<Span> spans;
    collect(content, 0, viewHeight, spans);
    return spans;
}

QList<Span> between(const QList<int>& edges)
{
    QList<Span> spans;
    for (qsizetype index = 1; index < edges.size(); ++index) {
        spans << Span{edges[index - 1], edges[index]};
    }
    return spans;
}

void showAll(QWidget& viewport, const QWidget* content)
{
    if (!viewport.mask().isEmpty()) {
        viewport.clearMask();
    }
    if (content) {
        tellBoxes(*content, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
    }
}

Span show(QWidget& viewport, const QWidget& content, int shownFrom, const QList<Span>& spans)
{
    const int shownTo = shownFrom + viewport.height();
    if (content.height() <= viewport.height()) {
        showAll(viewport, &content);
        return {shownFrom, shownTo};
    }
    const int from = clearTop(shownFrom, spans);
    const int to = clearBottom(shownTo, spans);
    if ((from == shownFrom && to == shownTo) || to <= from) {
        // Nothing is cut, or nothing whole fits: what there is shows.
        showAll(viewport, &content);
        return {shownFrom, shownTo};
    }
    const QRegion shown(0, from - shownFrom, viewport.width(), to - from);
    if (viewport.mask() != shown) {
        viewport.setMask(shown);
    }
    tellBoxes(content, from, to);
    return {from, to};
}

} // namespace WholeRows
