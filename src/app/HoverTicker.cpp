/*
 * Runs a callback repeatedly from a timer that starts when the pointer enters the watched widget
 * and then runs until stop() is called.
 */
#include "app/HoverTicker.h"

#include <QWidget>

namespace {
// Integer division gives 16 ms.
constexpr int tickInterval = 1000 / 60;
} // namespace

HoverTicker::HoverTicker(std::function<void()> tick, QObject* parent) : QObject(parent)
{
    m_timer.setInterval(tickInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [tick = std::move(tick)] { tick(); });
    m_notchTracker.entered = [this] { start(); };
}

void HoverTicker::watch(QWidget& notch) { m_notchTracker.track(notch); }

void HoverTicker::start()
{
    // QTimer::start would restart the interval of a running timer, delaying the next tick.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void HoverTicker::stop() { m_timer.stop(); }
