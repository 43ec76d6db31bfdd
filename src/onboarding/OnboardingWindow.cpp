#include "onboarding/OnboardingWindow.h"

void OnboardingWindow::show(SkelbruneModel& model, std::function<QRectF()> notch, OnboardingStep start)
{
    (void)model;
    m_notch = std::move(notch);
    m_lastStart = start;
    ++m_showCount;
}
