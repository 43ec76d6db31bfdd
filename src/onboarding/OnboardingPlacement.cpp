/*
 * Computes where the tour's card belongs on a screen and moves its window there, in edge
 * coordinates whose y grows upwards. besideNotch and cardSize are pure geometry; moveBesideNotch
 * and fitOnScreen read the window's card frame, find its screen, falling back to the main one, and
 * apply the result. The first animates the move and keeps the size, the second sets frame and size
 * at once.
 */
#include "onboarding/OnboardingPlacement.h"

#include "onboarding/OnboardingPanel.h"
#include "onboarding/OnboardingStyle.h"
#include "platform/WindowSystem.h"

#include <algorithm>

namespace {

// Only the position is interpolated; the size is the target's from the first step on.
QRectF between(const QRectF& from, const QRectF& to, double f)
{
    return {from.x() + (to.x() - from.x()) * f, from.y() + (to.y() - from.y()) * f, to.width(), to.height()};
}
} // namespace

OnboardingPlacement::OnboardingPlacement(platform::WindowSystem& windows) : m_windows(windows) {}

QRectF OnboardingPlacement::besideNotch(const QRectF& notch, const QRectF& visibleFrame, const QRectF& card)
{
    // Only the exact zero rectangle means "no notch"; edge coordinates grow upwards.
    const bool empty = notch.x() == 0 && notch.y() == 0 && notch.width() == 0 && notch.height() == 0;
    const double w = card.width();
    const double h = card.height();
    // With no notch the card goes to the right end of the usable area and keeps its own height on
    // the screen.
    double x = (empty ? visibleFrame.right() : notch.left()) - w - OnboardingStyle::window.notchGap;
    double y = card.y();
    if (!empty) {
        y = notch.center().y() - h / 2;
        // The upper bound is applied last, so it wins for a card too tall for both. With a gap of
        // 20, a 580 high card in an area from 0 to 600 is first raised to 20, then lowered to 0,
        // its top at 580.
        y = std::max(y, visibleFrame.y() + OnboardingStyle::window.edgeGap);
        y = std::min(y, visibleFrame.y() + visibleFrame.height() - h - OnboardingStyle::window.edgeGap);
    }
    x = std::max(x, visibleFrame.x() + OnboardingStyle::window.edgeGap);
    return {x, y, w, h};
}

QSizeF OnboardingPlacement::cardSize(const QRectF& visibleFrame)
{
    const QSizeF full = OnboardingStyle::card.size;
    return {full.width(), std::min(full.height(), visibleFrame.height() - 2 * OnboardingStyle::window.edgeGap)};
}

void OnboardingPlacement::fitOnScreen(OnboardingPanel& window)
{
    const QRectF from = window.cardFrame();
    auto screen = m_windows.screenFor(from);
    if (!screen) {
        screen = m_windows.mainScreen();
    }
    if (!screen) {
        return;
    }
    const QRectF room = screen->visibleFrame;
    const QSizeF size = cardSize(room);
    // Shortened or lengthened about its top edge, then inside the usable area; the top and left bounds win.
    QRectF to(QPointF(from.x(), from.y() + from.height() - size.height()), size);
    // In these coordinates bottom() is y plus height, the upper edge. The bound applied last wins:
    // the left one here, the top one below.
    to.moveLeft(std::max(std::min(to.x(), room.right() - to.width()), room.x()));
    to.moveTop(std::min(std::max(to.y(), room.y()), room.bottom() - to.height()));
    if (to != from) {
        window.setCardFrame(to);
    }
}

void OnboardingPlacement::moveBesideNotch()
{
    if (!m_window) {
        return;
    }
    const QRectF from = m_window->cardFrame();
    auto screen = m_windows.screenFor(from);
    if (!screen) {
        screen = m_windows.mainScreen();
    }
    if (!screen) {
        return;
    }
    const QRectF to = besideNotch(m_notch ? m_notch() : QRectF(), screen->visibleFrame, from);
    // The window may be deleted while the move runs, so each step checks a guarded pointer.
    QPointer<OnboardingPanel> window = m_window;
    m_move.start(OnboardingStyle::window.move, window, [window, from, to](double x) {
        if (window) {
            window->setCardFrame(between(from, to, Transition::easeInOut(x)));
        }
    });
}
