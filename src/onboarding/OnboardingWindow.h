#pragma once

#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingStep.h"
#include "ui/Transition.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>

class Account;
class OnboardingCard;
#include "onboarding/OnboardingPanel.h"
class SkelbruneModel;

namespace platform {
class WindowSystem;
}

// The single owner of the first-run tour's window. The application makes one after QApplication and
// keeps it until just before QApplication ends; `shared()` reaches it. The window is made on the first
// `show` and kept (ordered out between tours). Main thread only.
class OnboardingWindow final : public QObject {
    Q_OBJECT
public:
    // `account` is the one the account step signs in with (the shared one in the app).
    OnboardingWindow(platform::WindowSystem& windows, Account& account, QObject* parent = nullptr);
    ~OnboardingWindow() override;

    // The instance the application made; nullptr while there is none.
    [[nodiscard]] static OnboardingWindow* shared();

    // Opens (or reopens) the tour at `start` with a fresh card; `notch` returns the notch window's frame
    // in edge coordinates, or the zero rectangle. Centres the window only when it is first made.
    void show(SkelbruneModel& model, std::function<QRectF()> notch, OnboardingStep start);

    [[nodiscard]] OnboardingPanel* window() const { return m_window; }
    [[nodiscard]] OnboardingCard* card() const;
    [[nodiscard]] OnboardingPlacement& placement() { return m_placement; }
    [[nodiscard]] bool isFading() const { return m_fade.isRunning(); }

    // Ends the tour (the card's "Skip" and the last page reach it through the card): stores
    // "onboarding.done", sends "onboarding_finished" and fades the window out over 0.45 seconds, then
    // orders it out at full opacity. Without a window only the first two.
    void finish();

private:
    platform::WindowSystem& m_windows;
    Account& m_account;
    QPointer<OnboardingPanel> m_window;
    OnboardingPlacement m_placement;
    Transition m_fade;
};
