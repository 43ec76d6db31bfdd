#pragma once

#include "onboarding/OnboardingStep.h"
#include "onboarding/RepliesPage.h"
#include "ui/Transition.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Account;
class LocalSky;
class OnboardingPlacement;
class OnboardingProgress;
class QAbstractButton;
class SkelbruneModel;
class SkyBackdrop;

// The whole content of the tour window: a rounded 460 × 600 card over the live sky, a header (back,
// progress, "Skip") and the page of the current step, which slides in the direction of the move.
// Every move after opening sends one "onboarding_step" event. Main thread only.
class OnboardingCard final : public QWidget {
    Q_OBJECT
public:
    // `checkTerminal` is what the replies step asks about the terminal apps.
    OnboardingCard(SkelbruneModel& model, Account& account, OnboardingStep start, OnboardingPlacement& placement,
                   std::function<void()> finish, RepliesPage::Check checkTerminal = &TerminalAccess::check,
                   QWidget* parent = nullptr);
    ~OnboardingCard() override;

    [[nodiscard]] OnboardingStep step() const { return m_step; }
    [[nodiscard]] bool forward() const { return m_forward; }
    [[nodiscard]] LocalSky& sky() const { return *m_sky; }
    [[nodiscard]] QWidget* page() const { return m_page; }
    [[nodiscard]] QAbstractButton* backButton() const { return m_back; }
    [[nodiscard]] QAbstractButton* skipButton() const { return m_skip; }
    [[nodiscard]] OnboardingProgress* progress() const { return m_progress; }
    [[nodiscard]] SkyBackdrop* backdrop() const { return m_backdrop; }

    // The only way the step changes; none does nothing.
    void go(std::optional<OnboardingStep> target);
    void back();
    void skip();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    [[nodiscard]] QWidget* makePage(OnboardingStep step);
    // A closure that goes to `to`, only while `from` is still the card's step.
    [[nodiscard]] std::function<void()> mover(OnboardingStep from, OnboardingStep to);
    void installPage(bool animated);
    void updateHeader();

    SkelbruneModel& m_model;
    Account& m_account;
    OnboardingStep m_step;
    OnboardingPlacement& m_placement;
    std::function<void()> m_finish;
    RepliesPage::Check m_checkTerminal;
    bool m_forward = true;
    LocalSky* m_sky;
    SkyBackdrop* m_backdrop;
    QWidget* m_border;
    QWidget* m_header = nullptr;
    QAbstractButton* m_back = nullptr;
    QAbstractButton* m_skip = nullptr;
    OnboardingProgress* m_progress = nullptr;
    QWidget* m_pageArea = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_leaving;
    Transition m_slide;
    bool m_forwardingKey = false;
};
