#include "rail/RailEntrance.h"

#include "rail/FrameTicker.h"
#include "rail/RailTheme.h"

#include <QPainter>
#include <QWidget>

namespace {
const Theme::RailEntrance& look = Theme::railEntrance;
}

RailEntrance::Look RailEntrance::look(double progress, bool reduceMotion)
{
    if (reduceMotion) {
        return {0, 1, progress};
    }
    return {::look.hiddenOffset * (1 - progress), ::look.hiddenScale + (1 - ::look.hiddenScale) * progress, progress};
}

platform::Millis RailEntrance::delay(bool expanding, int index, bool reduceMotion)
{
    return expanding && !reduceMotion ? ::look.stagger * index : platform::Millis{0};
}

RailEntrance::RailEntrance(QWidget& element, int index, bool expanded)
    : QGraphicsEffect(&element), m_index(index), m_expanded(expanded), m_progress(expanded ? 1 : 0), m_element(element)
{
    element.setGraphicsEffect(this);
}

RailEntrance::~RailEntrance() { platform::Clock::shared().cancel(m_pending); }

void RailEntrance::setExpanded(bool expanded)
{
    if (expanded == m_expanded) {
        return;
    }
    m_expanded = expanded;
    platform::Clock::shared().cancel(m_pending);
    m_pending = 0;
    const platform::Millis wait = delay(expanded, m_index, FrameTicker::shared().reduceMotion());
    if (wait.count() == 0) {
        start(expanded);
        return;
    }
    m_pending = platform::Clock::shared().schedule(wait, this, [this, expanded] {
        m_pending = 0;
        start(expanded);
    });
}

void RailEntrance::start(bool expanded)
{
    // The spring (0.26 s, damping 0.8) settles with a small overshoot; the hide eases in.
    const QEasingCurve curve = expanded ? QEasingCurve(QEasingCurve::OutBack) : QEasingCurve(QEasingCurve::InQuad);
    m_progress.animateTo(expanded ? 1 : 0, expanded ? ::look.springDuration : ::look.hide, curve, m_element);
}

RailEntrance::Look RailEntrance::current() const
{
    return look(std::clamp(m_progress.value(), 0.0, 1.0), FrameTicker::shared().reduceMotion());
}

QRectF RailEntrance::boundingRectFor(const QRectF& rect) const
{
    return rect.adjusted(0, 0, ::look.hiddenOffset, 0);
}

void RailEntrance::draw(QPainter* painter)
{
    const Look now = current();
    if (now.opacity <= 0) {
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    const QRectF box = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
    const QPointF anchor(sourceBoundingRect(Qt::LogicalCoordinates).right(), box.center().y());
    painter->save();
    painter->setOpacity(painter->opacity() * now.opacity);
    painter->translate(anchor + QPointF(now.offset, 0));
    painter->scale(now.scale, now.scale);
    painter->translate(-anchor);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
