#include "ui/FocusReturn.h"

#include <QApplication>
#include <QWidget>

#include <utility>

FocusReturn::FocusReturn(QWidget& holder) : QObject(&holder), m_holder(holder)
{
    connect(qApp, &QApplication::focusChanged, this, &FocusReturn::follow);
}

void FocusReturn::follow(QWidget* old, QWidget* now)
{
    const bool fromInside = old && m_holder.isAncestorOf(old);
    const bool toInside = now && m_holder.isAncestorOf(now);
    if (toInside && !fromInside) {
        m_returnTo = old && old->window() == m_holder.window() ? old : nullptr;
        return;
    }
    if (!fromInside) {
        return;
    }
    // A control disabled as it answers hands the keyboard on to its neighbours, or to nothing: taken away
    // too, even while a neighbour inside holds it for a moment.
    const bool disabled = !old->isEnabled();
    if (toInside && !disabled) {
        return;
    }
    const bool active = m_holder.window()->isActiveWindow();
    if (!now && !active && old->isVisible() && !disabled) {
        return;  // the window lost the keyboard; it comes back to the card
    }
    // Left the holder: taken away when what held it went (hidden, disabled, or deleted and so no longer
    // anywhere).
    const bool takenAway = !old->isVisible() || disabled || !now;
    const QPointer<QWidget> target = std::exchange(m_returnTo, nullptr);
    if (takenAway && target && target->isVisible() && target->isEnabled() && target->window() == m_holder.window()) {
        target->setFocus(Qt::OtherFocusReason);
    }
}
