/*
 * Paints one agent's state as a dot or as a spinner. set() and the show and hide events all end in
 * updateMotion(), which lets the spinner run only while the widget is visible and showsSpinner()
 * holds; paintEvent() draws whatever step the spinner has reached.
 */
#include "rail/RailAgentLight.h"

#include "ui/LightStyle.h"
#include "ui/Theme.h"

#include <QPainter>

namespace {
}

RailAgentLight::RailAgentLight(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(Theme::railLight.frame.toSize());
    setAccessibleName(AgentLights::label(m_light));
}

void RailAgentLight::set(AgentLight light, bool animating)
{
    // Setting the same state again ends here, so it neither touches the spinner nor causes a
    // repaint.
    if (light == m_light && animating == m_animating) {
        return;
    }
    m_light = light;
    m_animating = animating;
    setAccessibleName(AgentLights::label(m_light));
    updateMotion();
    // Needed besides updateMotion(), because a change from one dot colour to another leaves the
    // spinner alone.
    update();
}

QSize RailAgentLight::sizeHint() const
{
    return Theme::railLight.frame.toSize();
}

void RailAgentLight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(0, 0), Theme::railLight.frame);
    if (showsSpinner()) {
        Spinner::paint(painter, frame, Theme::spinner.miniSide, Theme::palette.systemBlue.color(), m_spinner.step());
        return;
    }
    const QColor color = m_light == AgentLight::idle ? Theme::railLight.idle.color() : LightStyle::color(m_light);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(frame.center(), Theme::railLight.dot / 2, Theme::railLight.dot / 2);
}

void RailAgentLight::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // set() may have been called while the widget was hidden, when the spinner is held still, so
    // showing it has to start the motion.
    updateMotion();
}

void RailAgentLight::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateMotion();
}

void RailAgentLight::updateMotion() { m_spinner.setRunning(isVisible() && showsSpinner(), *this); }
