#pragma once

#include <QString>

#include <array>
#include <optional>

// The seven steps of the first-run tour, in order; the raw values 0 to 6 order them.
enum class OnboardingStep { welcome = 0, account = 1, agents = 2, answers = 3, replies = 4, extras = 5, tryIt = 6 };

namespace OnboardingSteps {

inline constexpr std::array<OnboardingStep, 7> allCases{OnboardingStep::welcome, OnboardingStep::account,
                                                        OnboardingStep::agents,  OnboardingStep::answers,
                                                        OnboardingStep::replies, OnboardingStep::extras,
                                                        OnboardingStep::tryIt};

[[nodiscard]] constexpr int raw(OnboardingStep step) { return static_cast<int>(step); }

// The step of raw value `raw`; none outside 0 to 6.
[[nodiscard]] constexpr std::optional<OnboardingStep> fromRaw(int raw)
{
    if (raw < 0 || raw >= int(allCases.size())) {
        return std::nullopt;
    }
    return allCases[std::size_t(raw)];
}

// The case name, as analytics writes it ("tryIt").
[[nodiscard]] QString name(OnboardingStep step);

} // namespace OnboardingSteps
