/*
 * Runs the first-run tour's window from opening to fade-out. Opening creates the panel or reuses
 * the kept one, puts a fresh card in it and hands that card a callback that leads back to the
 * ending step. Ending records completion first, then fades the panel and hides it without deleting
 * it, so the next opening finds it where it was.
 */
#include "onboarding/OnboardingWindow.h"

#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingPanel.h"
#include "onboarding/OnboardingStyle.h"
#include "platform/WindowSystem.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Analytics.h"

namespace {
OnboardingWindow* instance = nullptr;
}

OnboardingWindow::OnboardingWindow(platform::WindowSystem& windows, Account& account, QObject* parent)
    : QObject(parent), m_windows(windows), m_account(account), m_placement(windows)
{
    // The first instance wins; a later one leaves it in place, and the destructor clears the
    // pointer only if it is its own.
    if (!instance) {
        instance = this;
    }
}

OnboardingWindow::~OnboardingWindow()
{
    // Stopped first so that no fade step runs while the window is being deleted.
    m_fade.stop();
    delete m_window;
    if (instance == this) {
        instance = nullptr;
    }
}

OnboardingWindow* OnboardingWindow::shared() { return instance; }

OnboardingCard* OnboardingWindow::card() const
{
    return m_window ? qobject_cast<OnboardingCard*>(m_window->card()) : nullptr;
}

void OnboardingWindow::show(SkelbruneModel& model, std::function<QRectF()> notch, OnboardingStep start)
{
    if (!m_window) {
        m_window = new OnboardingPanel(m_windows);
        if (const auto screen = m_windows.mainScreen()) {
            QRectF frame(QPointF(0, 0), OnboardingPlacement::cardSize(screen->visibleFrame));
            frame.moveCenter(screen->visibleFrame.center());
            // Centring can give half pixels, so the corner is rounded: a 460 wide card on a 1367
            // wide screen starts at 454, not 453.5.
            frame.moveTopLeft(frame.topLeft().toPoint());
            m_window->setCardFrame(frame);
        }
    } else {
        m_placement.fitOnScreen(*m_window);
    }
    // A fade still running would order the newly opened tour out when it completes.
    m_fade.stop();
    m_window->setWindowOpacity(1);
    m_placement.setNotch(std::move(notch));
    m_placement.setWindow(m_window);
    // The card's callback holds a guarded pointer, so it does nothing once this object is gone.
    QPointer<OnboardingWindow> self(this);
    auto* card = new OnboardingCard(model, m_account, start, m_placement, [self] {
        if (self) {
            self->finish();
        }
    });
    m_window->setCard(card);
    m_windows.makeKey(*m_window);
    card->setFocus(Qt::ActiveWindowFocusReason);
}

void OnboardingWindow::finish()
{
    SkelbrunePreferences::shared().setValue(PreferenceKeys::onboardingDone.key, true);
    Analytics::capture(QStringLiteral("onboarding_finished"));
    if (!m_window) {
        return;
    }
    QPointer<OnboardingPanel> window = m_window;
    m_fade.start(
        OnboardingStyle::window.fade, window,
        [window](double x) {
            if (window) {
                window->setWindowOpacity(1 - Transition::easeInOut(x));
            }
        },
        [window] {
            // Hidden before the opacity goes back to 1, otherwise the faded window would flash.
            if (window) {
                window->hide();
                window->setWindowOpacity(1);
            }
        });
}
