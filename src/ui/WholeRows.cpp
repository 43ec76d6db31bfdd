#include "ui/WholeRows.h"

#include <QBoxLayout>
#include <QRegion>
#include <QWidget>

#include <algorithm>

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
    for (const QWidget* child : std::as_const(children)) {
        collect(*child, offset + child->y(), viewHeight, spans);
    }
}

// Moves `edge` off every span it cuts, by `step` (to the span's top, or its bottom).
template <typename Step>
int clear(int edge, const QList<Span>& spans, Step step)
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const Span& span : spans) {
            if (span.top < edge && edge < span.bottom) {
                edge = step(span);
                moved = true;
            }
        }
    }
    return edge;
}

} // namespace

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

void showAll(QWidget& viewport)
{
    if (!viewport.mask().isEmpty()) {
        viewport.clearMask();
    }
}

void show(QWidget& viewport, const QWidget& content, int shownFrom, const QList<Span>& spans)
{
    const int shownTo = shownFrom + viewport.height();
    if (content.height() <= viewport.height()) {
        showAll(viewport);
        return;
    }
    const int from = clear(shownFrom, spans, [](const Span& span) { return span.bottom; });
    const int to = clear(shownTo, spans, [](const Span& span) { return span.top; });
    if ((from == shownFrom && to == shownTo) || to <= from) {
        // Nothing is cut, or nothing whole fits: what there is shows.
        showAll(viewport);
        return;
    }
    const QRegion shown(0, from - shownFrom, viewport.width(), to - from);
    if (viewport.mask() != shown) {
        viewport.setMask(shown);
    }
}

} // namespace WholeRows
