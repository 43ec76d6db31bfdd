/*
 * Drives one number or progress from a start time, a duration and a shared ticker subscription.
 * Each tick runs frame(), which takes the elapsed fraction from progress() and passes it to the
 * step callback; value() computes the eased number on demand from the same fields. A nonzero
 * subscription is what marks the tween as running.
 */
#include "ui/Transition.h"

#include "ui/PanelTheme.h"
#include "ui/Spring.h"

#include <QWidget>

#include <algorithm>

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
    // Must come first: value() reads the end, start time, duration and curve replaced below. A
    // linear run from 0 to 10 retargeted halfway continues from 5.
    m_from = value();
    m_to = target;
    m_start = platform::now();
    m_duration = duration;
    m_curve = curve;
    // A running tween keeps its subscription; its next frame reads the new fields.
    if (m_subscription != 0) {
        return;
    }
    QWidget* widget = &owner;
    m_step = [widget](double) { widget->update(); };
    m_done = {};
    m_subscription = FrameTicker::shared().subscribe(Theme::animationFrame, widget, [this] { frame(); });
}

void Transition::jumpTo(double target)
{
    stop();
    m_from = target;
    m_to = target;
}

void Transition::start(platform::Millis duration, const QObject* guard, std::function<void(double)> step,
                       std::function<void()> done)
{
    stop();
    m_from = 0;
    m_to = 1;
    m_curve = QEasingCurve(QEasingCurve::Linear);
    m_start = platform::now();
    // Under Reduce Motion the first frame is the last, so callers still see their end step and `done`.
    m_duration = FrameTicker::shared().reduceMotion() ? platform::Millis(0) : std::max(duration, platform::Millis(1));
    m_step = std::move(step);
    m_done = std::move(done);
    m_subscription = FrameTicker::shared().subscribe(Theme::animationFrame, guard, [this] { frame(); });
}

void Transition::stop()
{
    if (m_subscription != 0) {
        FrameTicker::shared().unsubscribe(m_subscription);
        m_subscription = 0;
    }
}

double Transition::progress() const
{
    // Idle counts as finished, so value() then gives m_to.
    if (m_subscription == 0 || m_duration.count() <= 0) {
        return 1;
    }
    // 50 ms into 200 gives 0.25; a clock set back gives 0.
    return std::clamp(double(m_start.msecsTo(platform::now())) / double(m_duration.count()), 0.0, 1.0);
}

double Transition::value() const
{
    const double t = progress();
    return t >= 1 ? m_to : m_from + (m_to - m_from) * m_curve.valueForProgress(t);
}

void Transition::frame()
{
    const double fraction = progress();
    // Copies: the callbacks may start this tween again.
    const auto step = m_step;
    if (fraction >= 1) {
        const auto done = m_done;
        // Stopping before the callbacks keeps a tween they start from being cancelled here.
        stop();
        if (step) {
            step(1);
        }
        if (done) {
            done();
        }
        return;
    }
    if (step) {
        step(fraction);
    }
}

// Two parabolas meeting at 0.5: 0.25 gives 0.125, 0.75 gives 0.875.
double Transition::easeInOut(double x) { return x < 0.5 ? 2 * x * x : 1 - (2 - 2 * x) * (2 - 2 * x) / 2; }

double Transition::easeOut(double x) { return 1 - (1 - x) * (1 - x); }

double Transition::spring(double seconds, double response, double damping)
{
    return springStep(seconds, response, damping);
}
