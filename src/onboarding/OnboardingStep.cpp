/*
 * Gives each step of the tour a fixed text name, spelled like its enumerator.
 */
#include "onboarding/OnboardingStep.h"

namespace OnboardingSteps {

QString name(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("welcome");
    case OnboardingStep::account: return QStringLiteral("account");
    case OnboardingStep::agents: return QStringLiteral("agents");
    case OnboardingStep::answers: return QStringLiteral("answers");
    case OnboardingStep::replies: return QStringLiteral("replies");
    case OnboardingStep::extras: return QStringLiteral("extras");
    case OnboardingStep::tryIt: return QStringLiteral("tryIt");
    }
    // Reached only by a value outside the enumerators; with no default above, compilers can warn
    // about a missing case.
    return {};
}

} // namespace OnboardingSteps
