#include "cards/CappedScrollArea.h"

#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"

#include <QEvent>
#include <QRegion>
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

int CappedScrollArea::naturalHeight() const { return std::min(contentHeight(), int(std::ceil(m_cap))); }

int CappedScrollArea::floorHeight() const
{
    const int natural = naturalHeight();
    return m_floor ? std::clamp(m_floor(), leastHeight(), natural) : natural;
}

int CappedScrollArea::leastHeight() const { return std::min(naturalHeight(), Theme::scrollIndicator.minimumThumb); }

void CappedScrollArea::setFloor(std::function<int()> floor) { m_floor = std::move(floor); }

void CappedScrollArea::setEdges(std::function<QList<int>()> edges)
{
    m_edges = std::move(edges);
    showWholeRows();
}

void CappedScrollArea::showWholeRows()
{
    QWidget* view = viewport();
    const int shownFrom = verticalScrollBar()->value();
    const int shownTo = shownFrom + view->height();
    if (!m_edges || contentHeight() <= view->height()) {
        view->clearMask();
        return;
    }
    const QList<int> edges = m_edges();
    const auto top = std::lower_bound(edges.begin(), edges.end(), shownFrom);
    const auto past = std::upper_bound(edges.begin(), edges.end(), shownTo);
    if (top == edges.end() || past == edges.begin() || *std::prev(past) <= *top) {
        view->clearMask();  // no whole row fits: what there is shows
        return;
    }
    view->setMask(QRegion(0, *top - shownFrom, view->width(), *std::prev(past) - *top));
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
    const int natural = naturalHeight();
    const int height = std::min(natural, std::max(m_ceiling, leastHeight()));
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
    }
    // Content whose height follows its width keeps the height it had at an earlier, narrower width until
    // the scroll view is told again: a wrapped command would stand in the middle of a box too tall for it.
    if (QWidget* content = widget(); content && widgetResizable() && content->hasHeightForWidth()) {
        const QSize wanted(viewport()->width(), std::max(viewport()->height(), contentHeight()));
        if (content->size() != wanted) {
            content->resize(wanted);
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
