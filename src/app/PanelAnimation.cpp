/*
 * Moves a panel from where it stands to a target, with the tween drawing the steps and a separate
 * clock task setting the exact end. A run number links the two: each run raises it, so the end
 * task of a replaced run leaves the panel alone.
 */
#include "app/PanelAnimation.h"

#include "app/UtilityPanel.h"

PanelAnimation::PanelAnimation(UtilityPanel& panel, QObject* parent) : QObject(parent), m_panel(&panel) {}

void PanelAnimation::apply(const std::optional<QRectF>& frame, double alpha)
{
    if (!m_panel) {
        return;
    }
    if (frame) {
        m_panel->setFrame(*frame);
    }
    m_panel->setAlphaValue(alpha);
}

QRectF PanelAnimation::restingFrame() const
{
    if (m_resting) {
        return *m_resting;
    }
    return m_panel ? m_panel->frame() : QRectF();
}

void PanelAnimation::run(std::optional<QRectF> frame, double alpha, platform::Millis duration,
                         const QEasingCurve& curve, std::function<void()> completion)
{
    const quint64 run = ++m_run;
    m_tween.stop();
    m_resting = frame;
    // With no duration the values are set at once, but the completion still goes through the
    // clock.
    if (duration.count() <= 0 || !m_panel) {
        apply(frame, alpha);
    } else {
        // Starting from the present values lets a run that interrupts another continue without a
        // jump.
        const QRectF fromFrame = m_panel->frame();
        const double fromAlpha = m_panel->alphaValue();
        m_tween.start(duration, this, [this, fromFrame, fromAlpha, frame, alpha, curve](double progress) {
            if (!m_panel) {
                return;
            }
            const double t = curve.valueForProgress(progress);
            if (frame) {
                const QRectF to = *frame;
                m_panel->setFrame(QRectF(fromFrame.x() + (to.x() - fromFrame.x()) * t, fromFrame.y() + (to.y() - fromFrame.y()) * t,
                                         fromFrame.width() + (to.width() - fromFrame.width()) * t,
                                         fromFrame.height() + (to.height() - fromFrame.height()) * t));
            }
            m_panel->setAlphaValue(fromAlpha + (alpha - fromAlpha) * t);
        });
    }
    platform::Clock::shared().schedule(duration, this, [this, run, frame, alpha, completion = std::move(completion)] {
        if (run == m_run) {
            m_tween.stop();
            // The run is cleared away before the completion is called, so the completion can start
            // a new run.
            m_resting.reset();
            apply(frame, alpha);
        }
        if (completion) {
            completion();
        }
    });
}
