#include "onboarding/OnboardingWindow.h"

OnboardingWindow& OnboardingWindow::shared()
{
    static OnboardingWindow window;
    return window;
}

void OnboardingWindow::show(SkelbruneModel& model, std::function<QRectF()> notch, OnboardingStep start)
{
    (void)model;
    m_notch = std::move(notch);
    m_lastStart = start;
    ++m_showCount;
}
