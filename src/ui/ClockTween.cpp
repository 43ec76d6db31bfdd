/*
 * Runs an animation from elapsed clock time, not from a count of frames, so a late frame jumps
 * ahead and the duration holds. start() subscribes frame() to the shared ticker, and the last
 * frame or stop() ends that subscription.
 */
#include "ui/ClockTween.h"

#include "ui/Spring.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr platform::Millis framePeriod{16};
}

void ClockTween::start(platform::Millis duration, const QObject* guard, std::function<void(double)> step,
                       std::function<void()> done)
{
    stop();
    m_started = platform::now();
    // At least one millisecond, as frame() divides by it.
    m_duration = std::max(duration, platform::Millis(1));
    m_step = std::move(step);
    m_done = std::move(done);
    m_subscription = FrameTicker::shared().subscribe(framePeriod, guard, [this] { frame(); });
}

void ClockTween::stop()
{
    FrameTicker::shared().unsubscribe(m_subscription);
    m_subscription = 0;
}

void ClockTween::frame()
{
    const double elapsed = double(m_started.msecsTo(platform::now()));
    const double fraction = std::clamp(elapsed / double(m_duration.count()), 0.0, 1.0);
    // Copies: the callbacks may start this tween again.
    const auto step = m_step;
    if (fraction >= 1) {
        const auto done = m_done;
        // Stopped before the callbacks run, so isRunning() is already false inside them and a
        // tween they start is not stopped here.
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

// Two parabolas meeting at one half: 0.25 gives 0.125 and 0.75 gives 0.875.
double ClockTween::easeInOut(double x) { return x < 0.5 ? 2 * x * x : 1 - (2 - 2 * x) * (2 - 2 * x) / 2; }

double ClockTween::easeOut(double x) { return 1 - (1 - x) * (1 - x); }

double ClockTween::spring(double seconds, double response, double damping)
{
    return springStep(seconds, response, damping);
}
