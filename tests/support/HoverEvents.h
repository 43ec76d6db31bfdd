#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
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

// The pointer moving onto `widget`: its entry, then a move over it. An entry alone is what a widget gets
// when it appears under a pointer at rest.
inline void moveOnto(QWidget* widget)
{
    enter(widget);
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

} // namespace HoverEvents
