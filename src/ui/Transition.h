#pragma once

#include "platform/Clock.h"
#include "ui/FrameTicker.h"

#include <QDateTime>
#include <QEasingCurve>

#include <functional>

class QObject;
class QWidget;

// The app's one tween: a short animation on the frame ticker, timed by the shared clock. Used in one of
// two ways: as an animated number a view paints from (`animateTo`, `value`), or as a progress handed to
// `step` (`start`). With Reduce Motion on, a number jumps at once and a progress ends on its first frame.
// Main thread only.
class Transition final {
public:
    explicit Transition(double value = 0) : m_from(value), m_to(value) {}
    ~Transition() { stop(); }
    Transition(const Transition&) = delete;
    Transition& operator=(const Transition&) = delete;

    // Moves to `target` over `duration` along `curve`, starting from the value shown now, repainting
    // `owner` on each frame.
    void animateTo(double target, platform::Millis duration, const QEasingCurve& curve, QWidget& owner);
    // Shows `target` at once.
    void jumpTo(double target);
    // The value at the clock's present moment.
    [[nodiscard]] double value() const;
    [[nodiscard]] double target() const { return m_to; }

    // Stops a running tween (without its `done`) and starts anew: calls `step` with the elapsed fraction
    // (0 to 1) on each frame and once with 1 at the end, then `done`; `guard` ends it when destroyed.
    void start(platform::Millis duration, const QObject* guard, std::function<void(double)> step,
               std::function<void()> done = {});
    // Stops where it is, without calling `done`.
    void stop();
    [[nodiscard]] bool isRunning() const { return m_subscription != 0; }

    [[nodiscard]] static double easeInOut(double x);
    [[nodiscard]] static double easeOut(double x);
    // A critically-or-under damped spring's position (0 to 1) `seconds` after release, for a spring of
    // `response` seconds and `damping` fraction; it settles at 1.
    [[nodiscard]] static double spring(double seconds, double response, double damping);

private:
    [[nodiscard]] double progress() const;
    void frame();

    double m_from;
    double m_to;
    QEasingCurve m_curve;
    QDateTime m_start;
    platform::Millis m_duration{0};
    std::function<void(double)> m_step;
    std::function<void()> m_done;
    FrameTicker::Subscription m_subscription = 0;
};
