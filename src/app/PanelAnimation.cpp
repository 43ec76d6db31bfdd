#include "app/PanelAnimation.h"

#include "app/UtilityPanel.h"

#include <QVariantAnimation>

PanelAnimation::PanelAnimation(UtilityPanel& panel, QObject* parent)
    : QObject(parent), m_panel(&panel), m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
}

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

void PanelAnimation::run(std::optional<QRectF> frame, double alpha, platform::Millis duration,
                         const QEasingCurve& curve, std::function<void()> completion)
{
    const quint64 run = ++m_run;
    m_animation->stop();
    m_animation->disconnect(this);
    if (duration.count() <= 0 || !m_panel) {
        apply(frame, alpha);
    } else {
        const QRectF fromFrame = m_panel->frame();
        const double fromAlpha = m_panel->alphaValue();
        m_animation->setDuration(static_cast<int>(duration.count()));
        m_animation->setEasingCurve(curve);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this, fromFrame, fromAlpha, frame, alpha](const QVariant& value) {
            if (!m_panel) {
                return;
            }
            const double t = value.toDouble();
            if (frame) {
                const QRectF to = *frame;
                m_panel->setFrame(QRectF(fromFrame.x() + (to.x() - fromFrame.x()) * t, fromFrame.y() + (to.y() - fromFrame.y()) * t,
                                         fromFrame.width() + (to.width() - fromFrame.width()) * t,
                                         fromFrame.height() + (to.height() - fromFrame.height()) * t));
            }
            m_panel->setAlphaValue(fromAlpha + (alpha - fromAlpha) * t);
        });
        m_animation->start();
    }
    platform::Clock::shared().schedule(duration, this, [this, run, frame, alpha, completion = std::move(completion)] {
        if (run == m_run) {
            m_animation->stop();
            apply(frame, alpha);
        }
        if (completion) {
            completion();
        }
    });
}
