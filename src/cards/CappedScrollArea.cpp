#include "cards/CappedScrollArea.h"

#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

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
}

void CappedScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

bool CappedScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        fit();
    }
    return QScrollArea::eventFilter(watched, event);
}
