#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QWidget>

// The pointer coming onto or leaving a widget, sent straight to it (no window system moves a pointer
// offscreen).
namespace HoverEvents {

inline void send(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    QCoreApplication::sendEvent(widget, &event);
}

inline void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(widget, &event);
}

inline void leave(QWidget* widget) { send(widget, QEvent::Leave); }

} // namespace HoverEvents
