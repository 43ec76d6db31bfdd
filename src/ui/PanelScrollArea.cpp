#include "ui/PanelScrollArea.h"

#include "ui/PanelTheme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QList>
#include <QPair>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>

namespace {

using Span = QPair<int, int>;

// Whether `widget`, holding `children`, goes whole at an edge of a view `viewHeight` high: a small box
// (no more than a fifth of the view: a row that paints its own plate and text, a field's label and its
// field), or a row of two or more widgets side by side (a line across meets them all, or a horizontal
// layout places them) up to half the view. Anything taller would leave a wide blank where it goes: its
// widgets go one by one.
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
    int top = children.front()->geometry().top();
    int bottom = children.front()->geometry().bottom();
    for (const QWidget* child : children) {
        top = std::max(top, child->geometry().top());
        bottom = std::min(bottom, child->geometry().bottom());
    }
    return top <= bottom;
}

// The spans, in the content's coordinates, that an edge of the view must not cut.
void collectSpans(const QWidget& widget, int offset, int viewHeight, QList<Span>& spans)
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
        collectSpans(*child, offset + child->y(), viewHeight, spans);
    }
}

// Moves `edge` off every span it cuts, by `step` (the span's start, or its end).
template <typename Step>
int clear(int edge, const QList<Span>& spans, Step step)
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const Span& span : spans) {
            if (span.first < edge && edge < span.second) {
                edge = step(span);
                moved = true;
            }
        }
    }
    return edge;
}

QString rgba(const Theme::Rgba& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRound(color.red * 255))
        .arg(qRound(color.green * 255))
        .arg(qRound(color.blue * 255))
        .arg(color.alpha);
}

} // namespace

// Qt's own style sheet for the one widget that has no painted counterpart of ours: a slim thumb, no
// arrows, no track.
QString PanelScrollArea::indicatorSheet(Qt::Orientation orientation)
{
    const Theme::ScrollIndicator& look = Theme::scrollIndicator;
    const bool vertical = orientation == Qt::Vertical;
    const QString bar = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
    const QString along = vertical ? QStringLiteral("height") : QStringLiteral("width");
    // The gap is the bar's margin on the content's side: the thumb keeps clear of the text it scrolls.
    const QString gapSide = vertical ? QStringLiteral("margin-left") : QStringLiteral("margin-top");
    return QStringLiteral("QScrollBar:%1 { %2: %4px; background: transparent; margin: 0; %8: %9px; }"
                          "QScrollBar::handle:%1 { background: %5; border-radius: %6px; min-%3: %7px; }"
                          "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %3: 0; }"
                          "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: none; }")
        .arg(bar, across, along)
        .arg(look.width + look.gap)
        .arg(rgba(look.thumb))
        .arg(look.width / 2)
        .arg(look.minimumThumb)
        .arg(gapSide)
        .arg(look.gap);
}

PanelScrollArea::PanelScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setStyleSheet(indicatorSheet());
    // A short page may give the list less than a scroll area's usual minimum.
    setMinimumHeight(1);
}

void PanelScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    content->setAutoFillBackground(false);
    if (m_wholeRows) {
        content->installEventFilter(this);
        showWholeRows();
    }
}

void PanelScrollArea::endOnWholeRows()
{
    if (m_wholeRows) {
        return;
    }
    m_wholeRows = true;
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PanelScrollArea::showWholeRows);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &PanelScrollArea::showWholeRows);
    if (widget()) {
        widget()->installEventFilter(this);
    }
    showWholeRows();
}

void PanelScrollArea::showWholeRows()
{
    QWidget* view = viewport();
    const QWidget* content = widget();
    const int shownFrom = verticalScrollBar()->value();
    const int shownTo = shownFrom + view->height();
    if (!m_wholeRows || !content || content->height() <= view->height()) {
        if (!view->mask().isEmpty()) {
            view->clearMask();
        }
        return;
    }
    QList<Span> spans;
    collectSpans(*content, 0, view->height(), spans);
    const int from = clear(shownFrom, spans, [](const Span& span) { return span.second; });
    const int to = clear(shownTo, spans, [](const Span& span) { return span.first; });
    if ((from == shownFrom && to == shownTo) || to <= from) {
        // Nothing is cut, or nothing whole fits: what there is shows.
        if (!view->mask().isEmpty()) {
            view->clearMask();
        }
        return;
    }
    const QRegion shown(0, from - shownFrom, view->width(), to - from);
    if (view->mask() != shown) {
        view->setMask(shown);
    }
}

void PanelScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    showWholeRows();
}

// The content's layout has placed its widgets when its request reaches this filter.
bool PanelScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    const bool laidOut = watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize);
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (laidOut) {
        showWholeRows();
    }
    return handled;
}
