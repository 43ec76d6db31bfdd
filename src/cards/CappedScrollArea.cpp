#include "cards/CappedScrollArea.h"

#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"
#include "ui/WholeRows.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <iterator>

CappedScrollArea::CappedScrollArea(QWidget* content, double cap, QWidget* parent) : QScrollArea(parent), m_cap(cap)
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

int CappedScrollArea::wholeHeight(int most) const
{
    const int content = contentHeight();
    if (content <= most) {
        return content;
    }
    if (!m_edges) {
        return most;
    }
    const QList<int> edges = m_edges();
    const int top = verticalScrollBar()->value();
    // The last edge in reach below the top: the foot of the last row that fits whole.
    const auto past = std::upper_bound(edges.begin(), edges.end(), top + most);
    if (past == edges.begin() || *std::prev(past) <= top) {
        return most;
    }
    return *std::prev(past) - top;
}

void CappedScrollArea::showWhole(int top, int bottom)
{
    QScrollBar& bar = *verticalScrollBar();
    const int view = viewport()->height();
    int value = bar.value();
    if (top < value) {
        value = top;
    } else if (bottom > value + view) {
        value = bottom - view;
        // On the top of the row that comes next, so no row is cut above.
        if (m_edges) {
            const QList<int> edges = m_edges();
            const auto next = std::lower_bound(edges.begin(), edges.end(), value);
            if (next != edges.end() && *next <= top) {
                value = *next;
            }
        }
    } else {
        return;
    }
    bar.setValue(value);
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
    m_edges = std::move(edges);
    showWholeRows();
}

void CappedScrollArea::showWholeRows()
{
    if (!m_edges) {
        WholeRows::showAll(*viewport());
        return;
    }
    WholeRows::show(*viewport(), *widget(), verticalScrollBar()->value(), WholeRows::between(m_edges()));
}

void CappedScrollArea::setCeiling(int height)
{
    if (height != m_ceiling) {
        m_ceiling = height;
        fit();
    }
}

void CappedScrollArea::fit()
{
    const auto fitHeight = [this] {
        const int natural = naturalHeight();
        const int least = leastHeight();
        // Below its natural height it scrolls: in whole rows, what is left goes back to the window.
        int height = std::min(natural, std::max(m_ceiling, least));
        if (height < natural) {
            height = std::max(wholeHeight(height), std::min(height, least));
        }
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
            if (m_edges && content->layout()) {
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
