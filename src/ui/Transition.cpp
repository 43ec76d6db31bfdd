#include "ui/Transition.h"

#include "ui/PanelTheme.h"

#include <QWidget>

Transition::~Transition() { stop(); }

void Transition::animateTo(double target, platform::Millis duration, const QEasingCurve& curve, QWidget& owner)
{
    if (target == m_to) {
        return;
    }
    if (FrameTicker::shared().reduceMotion() || duration.count() <= 0) {
        jumpTo(target);
        owner.update();
        return;
    }
    m_from = value();
    m_to = target;
    m_start = platform::now();
    m_duration = duration;
    m_curve = curve;
    if (m_subscription != 0) {
        return;
    }
    QWidget* widget = &owner;
    m_subscription = FrameTicker::shared().subscribe(Theme::animationFrame, widget, [this, widget] {
        if (progress() >= 1) {
            stop();
        }
        widget->update();
    });
}

void Transition::jumpTo(double target)
{
    stop();
    m_from = target;
    m_to = target;
}

double Transition::progress() const
{
    if (m_subscription == 0 || m_duration.count() <= 0) {
        return 1;
    }
    return std::clamp(double(m_start.msecsTo(platform::now())) / double(m_duration.count()), 0.0, 1.0);
}

double Transition::value() const
{
    const double t = progress();
    return t >= 1 ? m_to : m_from + (m_to - m_from) * m_curve.valueForProgress(t);
}

void Transition::stop()
{
    if (m_subscription != 0) {
        FrameTicker::shared().unsubscribe(m_subscription);
        m_subscription = 0;
    }
}
