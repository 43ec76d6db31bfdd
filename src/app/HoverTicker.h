#pragma once

#include "app/HoverTracker.h"

#include <QObject>
#include <QTimer>

#include <functional>

// The hover tick: 60 times a second while the pointer is near the edge. It starts when the pointer
// enters the watched notch and stops when asked. Main thread only.
class HoverTicker final : public QObject {
    Q_OBJECT
public:
    // `tick` runs on every tick.
    HoverTicker(std::function<void()> tick, QObject* parent = nullptr);

    // Starts ticking whenever the pointer enters `notch`.
    void watch(QWidget& notch);
    void start();
    void stop();
    [[nodiscard]] bool isTicking() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    HoverTracker m_notchTracker;
};
