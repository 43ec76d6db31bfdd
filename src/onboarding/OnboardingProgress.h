#pragma once

#include "onboarding/OnboardingStep.h"
#include "ui/Transition.h"

#include <QList>
#include <QWidget>

// The tour's progress bar: one capsule for each step after welcome (account only with a backend),
// filled with the tour's gradient up to the current step. Changes ease over 0.4 seconds.
class OnboardingProgress final : public QWidget {
    Q_OBJECT
public:
    OnboardingProgress(OnboardingStep step, bool withAccount, QWidget* parent = nullptr);

    // The steps that have a segment, in order.
    [[nodiscard]] static QList<OnboardingStep> segmentSteps(bool withAccount);
    [[nodiscard]] const QList<OnboardingStep>& segments() const { return m_segments; }
    // Whether each segment is filled at the current step.
    [[nodiscard]] QList<bool> filled() const;

    void setStep(OnboardingStep step);
    [[nodiscard]] OnboardingStep step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] static QList<bool> filledAt(const QList<OnboardingStep>& segments, OnboardingStep step);

    QList<OnboardingStep> m_segments;
    OnboardingStep m_step;
    QList<bool> m_from;
    double m_blend = 1;
    Transition m_tween;
};
