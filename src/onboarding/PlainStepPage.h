#pragma once

#include "onboarding/OnboardingPage.h"
#include "onboarding/OnboardingStep.h"

#include <functional>

class OnboardingButton;

// The stand-in for a step whose own page is still to come: its title and one button that moves on
// (on the last step, ends the tour). Return presses the button.
class PlainStepPage final : public OnboardingPage {
    Q_OBJECT
public:
    PlainStepPage(OnboardingStep step, std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] OnboardingButton* button() const { return m_button; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    OnboardingButton* m_button;
};
