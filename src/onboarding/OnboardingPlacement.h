#pragma once

#include "ui/Transition.h"

#include <QPointer>
#include <QRectF>

#include <functional>

#include "onboarding/OnboardingPanel.h"

namespace platform {
class WindowSystem;
}

// Knows where the screen-edge notch is and moves the tour window beside it. Main thread only.
class OnboardingPlacement final {
public:
    explicit OnboardingPlacement(platform::WindowSystem& windows);

    // Set by every show of the tour.
    void setWindow(OnboardingPanel* window) { m_window = window; }
    void setNotch(std::function<QRectF()> notch) { m_notch = std::move(notch); }

    // Moves the tour window 120 points left of the notch, centred on it, at least 20 points inside the
    // usable screen area (the top bound wins); animated. Nothing without a window or a screen.
    void moveBesideNotch();

    // The card's size on a screen whose usable part is `visibleFrame`: its full height where the screen
    // leaves 20 points above and below it, shorter on a shorter screen (its pages then scroll their middle).
    [[nodiscard]] static QSizeF cardSize(const QRectF& visibleFrame);
    // Gives `window` the card size of the screen it stands on and moves it just far enough to stand within
    // that screen's usable area.
    void fitOnScreen(OnboardingPanel& window);

    // Where a card of `card`'s size goes for the notch rectangle `notch` (all in edge coordinates).
    [[nodiscard]] static QRectF besideNotch(const QRectF& notch, const QRectF& visibleFrame, const QRectF& card);

private:
    platform::WindowSystem& m_windows;
    QPointer<OnboardingPanel> m_window;
    std::function<QRectF()> m_notch = [] { return QRectF(); };
    Transition m_move;
};
