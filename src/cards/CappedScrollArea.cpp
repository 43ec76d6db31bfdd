#include "cards/CappedScrollArea.h"

#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

CappedScrollArea::CappedScrollArea(QWidget* content, double cap, QWidget* parent)
    : QScrollArea(parent), m_cap(cap), m_cover(new QWidget(this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    content->installEventFilter(this);
    // The heading's copy only shows what the section's own heading would: the wheel scrolls through it.
    m_cover->setObjectName(QStringLiteral("pinnedHeading"));
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cover->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CappedScrollArea::showWholeRows);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CappedScrollArea::showWholeRows);
    fit();
}

int CappedScrollArea::contentHeight() const
{
    const QWidget* content = widget();
    const int width = std::max(1, viewport()->width());
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

int CappedScrollArea::naturalHeight() const { return wholeHeight(int(std::ceil(m_cap))); }

std::optional<QList<WholeRows::Span>> CappedScrollArea::spans(int from, int height) const
{
    return m_spans ? std::optional(m_spans(from, height)) : std::nullopt;
}

int CappedScrollArea::wholeHeight(int most) const
{
    const int content = contentHeight();
    if (content <= most) {
        return content;
    }
    const int top = verticalScrollBar()->value();
    const std::optional<QList<WholeRows::Span>> rows = spans(top, most);
    if (!rows) {
        return most;
    }
    // The foot of the last row that fits whole below the top, and the padding of a box cut there.
    const int end = WholeRows::clearBottom(top + most, *rows);
    return end > top ? end + WholeRows::closedBelow(end, *rows) - top : most;
}

std::pair<QWidget*, int> CappedScrollArea::headingOut(int value) const
{
    if (!m_sections || value <= 0) {
        return {nullptr, 0};
    }
    const QWidget* content = widget();
    for (const Section& section : m_sections()) {
        if (!section.box || !section.heading || !section.box->isVisibleTo(content) || !section.heading->isVisibleTo(content)) {
            continue;
        }
        const int top = section.heading->mapTo(content, QPoint()).y();
        const int height = section.heading->height();
        const int bottom = section.box->mapTo(content, QPoint()).y() + section.box->height();
        // A heading as tall as the view is left to scroll with its options: laid over them it would leave
        // no room, and a mask of no room is no mask, so keys could move to an option under it.
        if (top < value && bottom > value + height && height < viewport()->height()) {
            return {section.box, height};
        }
    }
    return {nullptr, 0};
}

void CappedScrollArea::showWhole(int top, int bottom)
{
    QScrollBar& bar = *verticalScrollBar();
    const int view = viewport()->height();
    const int value = bar.value();
    int wanted = value;
    if (top < value + headingOut(value).second) {
        // Up to the row, and the padding of a box the view's top cuts above it; under the heading of its
        // section where that heading is then out of view.
        wanted = top;
        if (const std::optional<QList<WholeRows::Span>> rows = spans(top, view)) {
            wanted = std::max(0, top - WholeRows::closedAbove(top, *rows));
        }
        if (m_sections) {
            const QWidget* content = widget();
            for (const Section& section : m_sections()) {
                if (!section.box || !section.heading) {
                    continue;
                }
                const int boxTop = section.box->mapTo(content, QPoint()).y();
                const int headingTop = section.heading->mapTo(content, QPoint()).y();
                if (boxTop <= top && top < boxTop + section.box->height() && headingTop < top) {
                    wanted = std::max(0, top - section.heading->height());
                }
            }
        }
    } else if (bottom > value + view) {
        wanted = bottom - view;
        // The padding of a box the view's foot cuts below the row stands in view too.
        if (const std::optional<QList<WholeRows::Span>> rows = spans(wanted, view)) {
            wanted += WholeRows::closedBelow(bottom, *rows);
        }
        // On the top of the row that comes next, so no row is cut above, the padding of a box cut there above it.
        const int covered = headingOut(wanted).second;
        if (const std::optional<QList<WholeRows::Span>> rows = spans(wanted, view)) {
            const int first = WholeRows::clearTop(wanted + covered, *rows);
            const int next = first - WholeRows::closedAbove(first, *rows) - covered;
            if (next <= top - covered) {
                wanted = next;
            }
        }
    }
    if (wanted != value) {
        bar.setValue(wanted);
    }
}

int CappedScrollArea::floorHeight() const
{
    const int natural = naturalHeight();
    return m_floor ? std::clamp(m_floor(), leastHeight(), natural) : natural;
}

int CappedScrollArea::leastHeight() const
{
    const int least = std::max(int(Theme::scrollIndicator.minimumThumb), m_least ? m_least() : 0);
    return std::min(naturalHeight(), least);
}

void CappedScrollArea::setFloor(std::function<int()> floor) { m_floor = std::move(floor); }

void CappedScrollArea::setLeast(std::function<int()> least) { m_least = std::move(least); }

void CappedScrollArea::setEdges(std::function<QList<int>()> edges)
{
    m_spans = [edges = std::move(edges)](int, int) { return WholeRows::between(edges()); };
    showWholeRows();
}

void CappedScrollArea::endsOnWholeWidgets()
{
    m_spans = [this](int from, int height) { return WholeRows::ofWidgets(*widget(), from, height); };
    showWholeRows();
}

void CappedScrollArea::setHeadings(std::function<QList<Section>()> sections, std::function<QWidget*(const Section&)> copy)
{
    m_sections = std::move(sections);
    m_copy = std::move(copy);
    showWholeRows();
}

void CappedScrollArea::pinHeading()
{
    const auto [box, covered] = headingOut(verticalScrollBar()->value());
    QWidget* heading = nullptr;
    if (box) {
        for (const Section& section : m_sections()) {
            heading = section.box == box ? section.heading.data() : heading;
        }
    }
    m_pinned = heading ? box : nullptr;
    if (!heading) {
        m_cover->hide();
        return;
    }
    if (m_copied != heading) {
        delete m_cover->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QWidget* copy = m_copy(Section{box, heading});
        copy->setParent(m_cover);
        copy->show();
        m_copied = heading;
    }
    // Over the view's top, where the heading stood in it.
    const QPoint at = viewport()->geometry().topLeft() + QPoint(heading->mapTo(viewport(), QPoint()).x(), 0);
    const QRect place(at, QSize(heading->width(), covered));
    if (m_cover->geometry() != place) {
        m_cover->setGeometry(place);
    }
    if (QWidget* copy = m_cover->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly); copy->geometry() != m_cover->rect()) {
        copy->setGeometry(m_cover->rect());
    }
    m_cover->show();
    m_cover->raise();
}

void CappedScrollArea::showWholeRows()
{
    pinHeading();
    const int value = verticalScrollBar()->value();
    const std::optional<QList<WholeRows::Span>> rows = spans(value, viewport()->height());
    if (!rows) {
        WholeRows::showAll(*viewport());
        return;
    }
    WholeRows::show(*viewport(), *widget(), value, *rows, m_cover->isHidden() ? 0 : m_cover->height());
}

void CappedScrollArea::setCeiling(int height)
{
    if (height != m_ceiling) {
        m_ceiling = height;
        fit();
    }
}

int CappedScrollArea::heightIn(int ceiling) const
{
    const int natural = naturalHeight();
    const int least = leastHeight();
    // Below its natural height it scrolls: in whole rows, what is left goes back to the window.
    const int height = std::min(natural, std::max(ceiling, least));
    return height < natural ? std::max(wholeHeight(height), std::min(height, least)) : height;
}

void CappedScrollArea::fit()
{
    const auto fitHeight = [this] {
        const int height = heightIn(m_ceiling);
        if (height != this->height() || minimumHeight() != height) {
            setFixedHeight(height);
        }
    };
    fitHeight();
    // Content whose height follows its width keeps the height it had at an earlier, narrower width until
    // the scroll view is told again: a wrapped command would stand in the middle of a box too tall for it.
    if (QWidget* content = widget(); content && widgetResizable() && content->hasHeightForWidth()) {
        const QSize wanted(viewport()->width(), std::max(viewport()->height(), contentHeight()));
        if (content->size() != wanted) {
            content->resize(wanted);
            // Its rows now stand elsewhere: the whole rows are counted again where they stand.
            if (m_spans && content->layout()) {
                content->layout()->activate();
                fitHeight();
            }
        }
    }
}

void CappedScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fit();
    showWholeRows();
}

bool CappedScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        fit();
        showWholeRows();
    }
    return QScrollArea::eventFilter(watched, event);
}
