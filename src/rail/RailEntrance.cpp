/*
 * Animates the picture of a rail element through two independent transitions: m_progress moves it
 * between collapsed and expanded, m_presence grows or shrinks it as it arrives or leaves.
 * setExpanded() waits out the stagger on the shared clock before start() sets m_progress going.
 * paint() combines both values into one transform and one opacity, and atRest() holds once both
 * have settled at the plain look.
 */
#include "rail/RailEntrance.h"

#include "ui/FrameTicker.h"
#include "ui/PanelBloom.h"
#include "ui/RailTheme.h"
#include "ui/Spring.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

// The entrance's spring as an easing curve.
constexpr auto entranceSpring = &springEasing<Theme::railEntrance.springResponse, Theme::railEntrance.springDamping,
                                              Theme::railEntrance.springDuration.count()>;

} // namespace

RailEntrance::Look RailEntrance::look(double progress, bool reduceMotion)
{
    if (reduceMotion) {
        return {0, 1, progress, 0};
    }
    // Halfway, at progress 0.5, offset and blur are half their hidden values, and a hidden scale
    // of 0.6 has grown to 0.6 + 0.4 × 0.5 = 0.8.
    return {Theme::railEntrance.hiddenOffset * (1 - progress), Theme::railEntrance.hiddenScale + (1 - Theme::railEntrance.hiddenScale) * progress, progress,
            std::max(0.0, Theme::railEntrance.hiddenBlur * (1 - progress))};
}

platform::Millis RailEntrance::delay(bool expanding, int index, bool reduceMotion)
{
    // With a stagger of 18 ms, index 3 waits 54 ms. A zero wait makes setExpanded() start at once
    // instead of going through the clock.
    return expanding && !reduceMotion ? Theme::railEntrance.stagger * index : platform::Millis{0};
}

RailEntrance::RailEntrance(QWidget& element, int index, bool expanded)
    : PictureEffect(element, PadToEffectiveBoundingRect), m_index(index), m_expanded(expanded),
      m_progress(expanded ? 1 : 0), m_element(element)
{
}

RailEntrance::~RailEntrance() { platform::Clock::shared().cancel(m_pending); }

void RailEntrance::setExpanded(bool expanded)
{
    if (expanded == m_expanded) {
        return;
    }
    m_expanded = expanded;
    // A reversal during the wait must drop the earlier start. Otherwise an element told to expand
    // after 90 ms and to collapse after 40 ms would collapse first and then expand again.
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
    wake();
    QEasingCurve curve(QEasingCurve::InQuad);  // the hide eases in
    if (expanded) {
        curve.setCustomType(entranceSpring);
    }
    m_progress.animateTo(expanded ? 1 : 0, expanded ? Theme::railEntrance.springDuration : Theme::railEntrance.hide, curve, m_element);
}

void RailEntrance::leave(std::function<void()> gone)
{
    QEasingCurve curve;
    curve.setCustomType(entranceSpring);
    wake();
    m_presence.animateTo(0, Theme::railEntrance.leave, curve, m_element);
    const platform::Millis wait = FrameTicker::shared().reduceMotion() ? platform::Millis{0} : Theme::railEntrance.leave;
    // `gone` is timed by the clock with the same length as the shrinking, not by the transition
    // itself. The ticket is not kept, so a later arrive() or setExpanded() does not call it off.
    platform::Clock::shared().schedule(wait, this, [gone = std::move(gone)] {
        if (gone) {
            gone();
        }
    });
}

void RailEntrance::arrive()
{
    QEasingCurve curve;
    curve.setCustomType(entranceSpring);
    // Presence starts out at 1, so without this jump there would be nothing to grow from.
    m_presence.jumpTo(0);
    wake();
    m_presence.animateTo(1, Theme::railEntrance.leave, curve, m_element);
}

RailEntrance::Look RailEntrance::current() const
{
    // The clamp keeps any overshoot of the spring from pushing the offset below zero or the scale
    // and opacity above 1.
    return look(std::clamp(m_progress.value(), 0.0, 1.0), FrameTicker::shared().reduceMotion());
}

QRectF RailEntrance::boundingRectFor(const QRectF& rect) const
{
    return rect.adjusted(0, 0, Theme::railEntrance.hiddenOffset, 0);
}

bool RailEntrance::atRest() const
{
    // The expanded look is the same with and without Reduce Motion, so one comparison serves both.
    // A collapsed element is not at rest even when nothing runs, since it still has to be hidden.
    return !m_progress.isRunning() && !m_presence.isRunning() && m_presence.value() == 1 && current() == look(1, false);
}

void RailEntrance::paint(QPainter& painter, const QPixmap& picture, QPoint offset)
{
    const Look now = current();
    if (now.opacity <= 0) {
        return;
    }
    const QPixmap pixmap = PanelBloom::softened(picture, now.blur);
    const QRectF box = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
    const QPointF anchor(sourceBoundingRect(Qt::LogicalCoordinates).right(), box.center().y());
    // The tiny lower bound keeps the scale from reaching zero, which would leave the painter with
    // a transform that cannot be inverted.
    const double presence = std::clamp(m_presence.value(), 0.00001, 1.0);
    painter.setOpacity(painter.opacity() * now.opacity * presence);
    painter.translate(box.center());
    painter.scale(presence, presence);
    painter.translate(-box.center());
    // Painter transforms act on the picture in reverse order: it is scaled about the trailing edge
    // first, then shifted by the offset, and the presence scale above applies last.
    painter.translate(anchor + QPointF(now.offset, 0));
    painter.scale(now.scale, now.scale);
    painter.translate(-anchor);
    painter.drawPixmap(offset, pixmap);
}
