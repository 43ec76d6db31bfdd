#include "onboarding/ScanArt.h"

#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingStyle.h"
#include "ui/Transition.h"
#include "ui/LightStyle.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int placeholderCount = 3;

QColor dotColour(AgentLight light)
{
    return light == AgentLight::idle ? Theme::railLight.idle.color() : LightStyle::color(light);
}

QColor glowColour(AgentLight light)
{
    QColor colour = light == AgentLight::idle ? Theme::palette.secondary.color() : LightStyle::color(light);
    colour.setAlphaF(colour.alphaF() * float(OnboardingStyle::agents.glowOpacity));
    return colour;
}

// A soft halo of `radius` around a dot, as a shadow without offset.
void drawGlow(QPainter& painter, const QPointF& centre, double dot, double radius, const QColor& colour)
{
    QRadialGradient gradient(centre, dot / 2 + radius);
    QColor clear = colour;
    clear.setAlpha(0);
    gradient.setColorAt(0, colour);
    gradient.setColorAt(dot / 2 / (dot / 2 + radius), colour);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, dot / 2 + radius, dot / 2 + radius);
}

} // namespace

ScanArt::ScanArt(QWidget* parent) : QWidget(parent), m_mascot(new MorphingMascot(OnboardingStyle::agents.mascot, this))
{
    setFixedSize(int(OnboardingStyle::agents.mascot + OnboardingStyle::agents.artSpacing
                     + OnboardingStyle::agents.columnWidth),
                 int(OnboardingStyle::page.artHeight));
    m_mascot->move(0, (height() - m_mascot->height()) / 2);
}

void ScanArt::set(const QList<AgentLight>& lights, bool scanning)
{
    if (lights == m_lights && scanning == m_scanning) {
        return;
    }
    const qsizetype before = m_lights.size();
    const QList<AgentLight> previous = m_lights;
    m_lights = lights;
    m_scanning = scanning;
    m_shrinking.stop();
    m_leaving.clear();
    if (lights.size() < before && !lights.isEmpty()) {
        m_leaving = previous.mid(lights.size());
        m_shrink = 1;
        m_shrinking.start(
            OnboardingStyle::agents.dotIn, this,
            [this](double x) {
                m_shrink = x >= 1 ? 0 : std::max(0.0, 1 - Transition::spring(x * 0.6, 0.4, 0.8));
                update();
            },
            [this] {
                m_leaving.clear();
                update();
            });
    }
    if (lights.size() > before) {
        // New lights scale up about their centres while fading in.
        m_growFrom = int(before);
        m_grow = 0;
        m_growing.start(OnboardingStyle::agents.dotIn, this, [this](double x) {
            m_grow = x >= 1 ? 1 : std::max(0.0, Transition::spring(x * 0.6, 0.4, 0.8));
            update();
        });
    } else {
        m_growFrom = int(lights.size());
    }
    updatePulse();
    update();
}

double ScanArt::pulse(int index, double seconds)
{
    const double delay = index * std::chrono::duration<double>(OnboardingStyle::agents.pulseStagger).count();
    const double change = std::chrono::duration<double>(OnboardingStyle::agents.pulse).count();
    const double length = delay + change;
    const double segment = std::floor(seconds / length);
    const double within = seconds - segment * length;
    const double x = std::clamp((within - delay) / change, 0.0, 1.0);
    const bool rising = std::fmod(segment, 2.0) == 0;
    const double from = rising ? OnboardingStyle::agents.pulseLow : OnboardingStyle::agents.pulseHigh;
    const double to = rising ? OnboardingStyle::agents.pulseHigh : OnboardingStyle::agents.pulseLow;
    return from + (to - from) * Transition::easeInOut(x);
}

double ScanArt::placeholderOpacity(int index) const
{
    if (!m_scanning) {
        return OnboardingStyle::agents.resting;
    }
    const double elapsed = m_pulseStart.isValid() ? double(m_pulseStart.msecsTo(platform::now())) / 1000 : 0;
    return pulse(index, std::max(elapsed, 0.0));
}

void ScanArt::updatePulse()
{
    const bool wanted = m_scanning && m_lights.isEmpty() && isVisible();
    if (wanted && !m_frames) {
        m_pulseStart = platform::now();
        m_frames = FrameTicker::shared().subscribe(OnboardingStyle::mascot.frame, this, [this] { update(); });
    } else if (!wanted && m_frames) {
        FrameTicker::shared().unsubscribe(m_frames);
        m_frames = 0;
    }
}

void ScanArt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updatePulse();
}

void ScanArt::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updatePulse();
}

QRectF ScanArt::column() const
{
    // The capsule gives up a leaving dot's room as the dot shrinks.
    const double count = m_lights.isEmpty() ? placeholderCount : double(m_lights.size()) + double(m_leaving.size()) * m_shrink;
    const double height = 2 * OnboardingStyle::agents.columnVertical + count * OnboardingStyle::agents.dot
        + (count - 1) * OnboardingStyle::agents.dotSpacing;
    return {OnboardingStyle::agents.mascot + OnboardingStyle::agents.artSpacing, (this->height() - height) / 2,
            OnboardingStyle::agents.columnWidth, height};
}

void ScanArt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = column();
    const double inset = OnboardingStyle::agents.columnBorderWidth / 2;
    const QRectF edge = capsule.adjusted(inset, inset, -inset, -inset);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OnboardingStyle::agents.columnFill.color());
    painter.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    painter.setPen(QPen(OnboardingStyle::agents.columnBorder.color(), OnboardingStyle::agents.columnBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(edge, edge.width() / 2, edge.width() / 2);

    painter.setPen(Qt::NoPen);
    const double x = capsule.center().x();
    double y = capsule.top() + OnboardingStyle::agents.columnVertical + OnboardingStyle::agents.dot / 2;
    if (m_lights.isEmpty()) {
        for (int index = 0; index < placeholderCount; ++index) {
            painter.setOpacity(placeholderOpacity(index));
            painter.setBrush(OnboardingStyle::agents.placeholder.color());
            painter.drawEllipse(QPointF(x, y), OnboardingStyle::agents.dot / 2, OnboardingStyle::agents.dot / 2);
            y += OnboardingStyle::agents.dot + OnboardingStyle::agents.dotSpacing;
        }
        return;
    }
    for (int index = 0; index < m_lights.size(); ++index) {
        const AgentLight light = m_lights[index];
        const double scale = index >= m_growFrom ? m_grow : 1;
        if (scale <= 0) {
            y += OnboardingStyle::agents.dot + OnboardingStyle::agents.dotSpacing;
            continue;
        }
        drawDot(painter, QPointF(x, y), light, scale);
        y += OnboardingStyle::agents.dot + OnboardingStyle::agents.dotSpacing;
    }
    if (m_shrink <= 0) {
        return;
    }
    for (const AgentLight light : std::as_const(m_leaving)) {
        drawDot(painter, QPointF(x, y), light, m_shrink);
        y += (OnboardingStyle::agents.dot + OnboardingStyle::agents.dotSpacing) * m_shrink;
    }
}

void ScanArt::drawDot(QPainter& painter, const QPointF& centre, AgentLight light, double scale)
{
    painter.setOpacity(std::min(scale, 1.0));
    drawGlow(painter, centre, OnboardingStyle::agents.dot * scale, OnboardingStyle::agents.glow * scale,
             glowColour(light));
    painter.setBrush(dotColour(light));
    painter.drawEllipse(centre, OnboardingStyle::agents.dot / 2 * scale, OnboardingStyle::agents.dot / 2 * scale);
}
