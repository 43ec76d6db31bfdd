#pragma once

#include "platform/Clock.h"
#include "ui/FrameTicker.h"

#include <QDateTime>
#include <QEasingCurve>

class QWidget;

// One animated number of a view: eases from where it is to a target over a duration on the shared clock,
// repainting its owner on each frame of the ticker. With Reduce Motion on it jumps at once. Main thread.
class Transition final {
public:
    explicit Transition(double value = 0) : m_from(value), m_to(value) {}
    ~Transition();
    Transition(const Transition&) = delete;
    Transition& operator=(const Transition&) = delete;

    // Moves to `target` over `duration` along `curve`, starting from the value shown now.
    void animateTo(double target, platform::Millis duration, const QEasingCurve& curve, QWidget& owner);
    // Shows `target` at once.
    void jumpTo(double target);

    // The value at the clock's present moment.
    [[nodiscard]] double value() const;
    [[nodiscard]] double target() const { return m_to; }
    [[nodiscard]] bool isRunning() const { return m_subscription != 0; }

private:
    [[nodiscard]] double progress() const;
    void stop();

    double m_from;
    double m_to;
    QDateTime m_start;
    platform::Millis m_duration{0};
    QEasingCurve m_curve;
    FrameTicker::Subscription m_subscription = 0;
};
