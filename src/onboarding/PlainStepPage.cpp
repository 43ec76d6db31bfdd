/*
 * Builds a simple tour page from its step alone: a title, a mascot and one button that runs the
 * given action. Mouse and keyboard meet in the button's click signal, so the action has a single
 * way in.
 */
#include "onboarding/PlainStepPage.h"

#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingButton.h"

#include <QKeyEvent>

namespace {

constexpr double mascotSize = 110;

// Welcome and account have no title here and get an empty one.
QString titleOf(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::agents: return QStringLiteral("Your agents");
    case OnboardingStep::answers: return QStringLiteral("Answer from here");
    case OnboardingStep::replies: return QStringLiteral("Reply from anywhere");
    case OnboardingStep::extras: return QStringLiteral("A couple of extras");
    case OnboardingStep::tryIt: return QStringLiteral("Now, find your agents");
    default: return {};
    }
}

} // namespace

// The button is created inside the base class's arguments, so the member has to look it up
// afterwards among the page's children.
PlainStepPage::PlainStepPage(OnboardingStep step, std::function<void()> action, QWidget* parent)
    : OnboardingPage(titleOf(step), QString(), new MorphingMascot(mascotSize), nullptr,
                     new OnboardingButton(step == OnboardingStep::tryIt ? QStringLiteral("Finish")
                                                                        : QStringLiteral("Continue"),
                                          true),
                     parent),
      m_button(findChild<OnboardingButton*>())
{
    connect(m_button, &QAbstractButton::clicked, this, [action] {
        // An empty action is allowed; the button then does nothing.
        if (action) {
            action();
        }
    });
}

void PlainStepPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Going through click() means a disabled button ignores the key as well.
        m_button->click();
        return;
    }
    OnboardingPage::keyPressEvent(event);
}
