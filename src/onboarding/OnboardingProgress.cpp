/*
 * Draws a row of equal capsules, one for each step that has a segment, and fades their fill when
 * the step changes. setStep keeps the old fill in m_from and runs m_blend from 0 to 1; paintEvent
 * mixes the old fill with the one for m_step by that value. At rest m_blend is 1, so only the
 * current step counts.
 */
#include "onboarding/OnboardingProgress.h"

#include "onboarding/OnboardingStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {
}

OnboardingProgress::OnboardingProgress(OnboardingStep step, bool withAccount, QWidget* parent)
    : QWidget(parent), m_segments(segmentSteps(withAccount)), m_step(step), m_from(filledAt(m_segments, step))
{
    setFixedHeight(int(OnboardingStyle::card.segmentHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QList<OnboardingStep> OnboardingProgress::segmentSteps(bool withAccount)
{
    QList<OnboardingStep> steps;
    for (OnboardingStep step : OnboardingSteps::allCases) {
        if (step != OnboardingStep::welcome && (withAccount || step != OnboardingStep::account)) {
            steps.append(step);
        }
    }
    return steps;
}

QList<bool> OnboardingProgress::filledAt(const QList<OnboardingStep>& segments, OnboardingStep step)
{
    QList<bool> filled;
    for (OnboardingStep segment : segments) {
        // Compared by raw value, so `step` itself needs no segment of its own.
        filled.append(OnboardingSteps::raw(segment) <= OnboardingSteps::raw(step));
    }
    return filled;
}

QList<bool> OnboardingProgress::filled() const { return filledAt(m_segments, m_step); }

void OnboardingProgress::setStep(OnboardingStep step)
{
    if (step == m_step) {
        return;
    }
    // Must be taken before m_step changes, or both ends of the fade would be the same.
    m_from = filledAt(m_segments, m_step);
    m_step = step;
    m_blend = 0;
    m_tween.start(OnboardingStyle::card.progress, this, [this](double x) {
        m_blend = Transition::easeInOut(x);
        update();
    });
}

void OnboardingProgress::paintEvent(QPaintEvent*)
{
    if (m_segments.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<bool> to = filled();
    const double count = double(m_segments.size());
    // The gaps lie only between capsules: five in a width of 400 with a spacing of 5 are (400 -
    // 20) / 5 = 76 wide.
    const double segment = (width() - OnboardingStyle::card.segmentSpacing * (count - 1)) / count;
    const double radius = OnboardingStyle::card.segmentHeight / 2;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const QRectF capsule(double(i) * (segment + OnboardingStyle::card.segmentSpacing), 0, segment,
                             OnboardingStyle::card.segmentHeight);
        QPainterPath path;
        path.addRoundedRect(capsule, radius, radius);
        // A segment filled before and after stays at 1 throughout; at a blend of 0.25 one being
        // filled has 0.25 and one being emptied 0.75.
        const double lit = (m_from.value(i) ? 1.0 : 0.0) * (1 - m_blend) + (to.value(i) ? 1.0 : 0.0) * m_blend;
        painter.fillPath(path, OnboardingStyle::card.segmentOff.color());
        if (lit > 0) {
            painter.setOpacity(lit);
            painter.fillPath(path, OnboardingStyle::sky(capsule));
            // Back to full, or the next capsule's unlit base would be drawn faded.
            painter.setOpacity(1);
        }
    }
}
