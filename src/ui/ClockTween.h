#pragma once

#include "platform/Clock.h"
#include "ui/FrameTicker.h"

#include <QDateTime>

#include <functional>

class QObject;

// A short animation on the app's frame ticker, timed by the shared clock: calls `step` with the elapsed
// fraction (0 to 1) on each frame and once with 1 at the end, then `done`. Main thread only.
class ClockTween final {
public:
    ClockTween() = default;
    ~ClockTween() { stop(); }
    ClockTween(const ClockTween&) = delete;
    ClockTween& operator=(const ClockTween&) = delete;

    // Stops a running tween (without its `done`) and starts anew; `guard` ends it when destroyed.
    void start(platform::Millis duration, const QObject* guard, std::function<void(double)> step,
               std::function<void()> done = {});
    // Stops without calling `done`.
    void stop();
    [[nodiscard]] bool isRunning() const { return m_subscription != 0; }

    [[nodiscard]] static double easeInOut(double x);
    [[nodiscard]] static double easeOut(double x);
    // A critically-or-under damped spring's position (0 to 1) `seconds` after release, for a spring of
    // `response` seconds and `damping` fraction; it settles at 1.
    [[nodiscard]] static double spring(double seconds, double response, double damping);

private:
    void frame();

    FrameTicker::Subscription m_subscription = 0;
    QDateTime m_started;
    platform::Millis m_duration{0};
    std::function<void(double)> m_step;
    std::function<void()> m_done;
};
