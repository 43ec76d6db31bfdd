#pragma once

#include "onboarding/OnboardingStep.h"

#include <QRectF>

#include <functional>
#include <optional>

class SkelbruneModel;

// The first-run tour's window holder. Until the tour lands it only remembers that it was asked to show.
// The application delegate creates it on first use and owns it, so it ends before the application object.
class OnboardingWindow final {
public:
    OnboardingWindow() = default;

    // Opens the tour on `start`; `notch` returns the notch window's current frame.
    void show(SkelbruneModel& model, std::function<QRectF()> notch, OnboardingStep start);

    [[nodiscard]] int showCount() const { return m_showCount; }
    [[nodiscard]] std::optional<OnboardingStep> lastStart() const { return m_lastStart; }

private:
    int m_showCount = 0;
    std::optional<OnboardingStep> m_lastStart;
    std::function<QRectF()> m_notch;
};
