/*
 * Turns the strengths of selection, hover and press into a fill, highlight, scale and opacity, and
 * paints a button from them. Input and setSelected give one of three transitions a new target;
 * each paint reads their current values through feedback(), so overlapping changes blend instead
 * of switching. Background, tile, label and focus ring are then drawn in that order, under one
 * opacity and one press scale.
 */
#include "ui/SkelbruneButtonStyle.h"

#include "preferences/SkelbrunePreferences.h"
#include "ui/FocusRing.h"
#include "ui/RailTheme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace SkelbruneButtonStyle {

namespace {


Theme::Rgba mix(const Theme::Rgba& a, const Theme::Rgba& b, double t)
{
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    // Mixed premultiplied, so a clear end takes on the other end's colour.
    const double alpha = lerp(a.alpha, b.alpha);
    // Both ends are clear here, or t has reached a clear end; the division below would be by zero.
    if (alpha <= 0) {
        return {0, 0, 0, 0};
    }
    return {lerp(a.red * a.alpha, b.red * b.alpha) / alpha, lerp(a.green * a.alpha, b.green * b.alpha) / alpha,
            lerp(a.blue * a.alpha, b.blue * b.alpha) / alpha, alpha};
}

} // namespace

Feedback feedback(const State& state, bool reduceMotion)
{
    const Theme::Rgba clear = Theme::buttonFeedback.hovered.opacity(0);
    // Press is mixed in last, so at full press the hover colour no longer shows. The selected fill
    // has no hover term, so hovering a fully selected button leaves its fill alone.
    const Theme::Rgba unselected = mix(mix(clear, Theme::buttonFeedback.hovered, state.hovered), Theme::buttonFeedback.pressed, state.pressed);
    const Theme::Rgba selected = mix(Theme::buttonFeedback.selected, Theme::buttonFeedback.selectedPressed, state.pressed);
    Feedback result;
    result.fill = mix(unselected, selected, state.selected).color();
    // The strongest of the three counts, not their sum: a button both selected and hovered gets
    // the highlight's own alpha, not twice it.
    result.highlight = Theme::buttonFeedback.highlight.alpha * std::max({state.selected, state.hovered, state.pressed});
    // With a pressedScale of 0.9, a half-eased press gives 1 - 0.1 * 0.5 = 0.95.
    result.scale = reduceMotion ? 1 : 1 - (1 - Theme::buttonFeedback.pressedScale) * state.pressed;
    result.opacity = state.enabled ? 1 : Theme::buttonFeedback.disabledOpacity;
    return result;
}

void paintBackground(QPainter& painter, const QRectF& box, double radius, const Feedback& feedback)
{
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, feedback.fill);
    if (feedback.highlight > 0) {
        // The gradient ends at the box's middle; below that its last stop, which is clear, carries
        // on.
        QLinearGradient gradient(box.topLeft(), QPointF(box.left(), box.center().y()));
        // Dividing by the alpha that feedback() multiplied in gives back the strength from 0 to 1.
        gradient.setColorAt(0, Theme::buttonFeedback.highlight.opacity(feedback.highlight / Theme::buttonFeedback.highlight.alpha).color());
        gradient.setColorAt(1, Theme::buttonFeedback.highlight.opacity(0).color());
        painter.fillPath(shape, gradient);
    }
}

} // namespace SkelbruneButtonStyle

namespace {
const QEasingCurve easeOut(QEasingCurve::OutQuad);
} // namespace

SkelbruneButton::SkelbruneButton(double radius, QWidget* parent) : QAbstractButton(parent), m_radius(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // Qt also emits released when a held pointer leaves the button's shape, and pressed when it
    // returns, so the shrink follows the pointer.
    connect(this, &QAbstractButton::pressed, this, [this] { m_press.animateTo(1, Theme::buttonFeedback.press, easeOut, *this); });
    connect(this, &QAbstractButton::released, this, [this] { m_press.animateTo(0, Theme::buttonFeedback.press, easeOut, *this); });
}

void SkelbruneButton::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    // Before it is on screen a button takes its state at once.
    if (isVisible()) {
        m_selection.animateTo(selected ? 1 : 0, Theme::buttonFeedback.select, easeOut, *this);
    } else {
        m_selection.jumpTo(selected ? 1 : 0);
    }
    update();
}

SkelbruneButtonStyle::Feedback SkelbruneButton::feedback() const
{
    return SkelbruneButtonStyle::feedback({m_selection.value(), m_hover.value(), m_press.value(), isEnabled()},
                                          FrameTicker::shared().reduceMotion());
}

void SkelbruneButton::paintTile(QPainter&, const QRectF&) {}

void SkelbruneButton::paintEvent(QPaintEvent*)
{
    const SkelbruneButtonStyle::Feedback now = feedback();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(now.opacity);
    const QRectF box(rect());
    // Moving the centre to the origin and back around the scale keeps the button centred as it
    // shrinks.
    painter.translate(box.center());
    painter.scale(now.scale, now.scale);
    painter.translate(-box.center());
    SkelbruneButtonStyle::paintBackground(painter, box, m_radius, now);
    paintTile(painter, box);
    paintLabel(painter, box);
    if (FocusRing::shown(*this) || m_keyboardRing) {
        FocusRing::paintInside(painter, box, m_radius);
    }
}

void SkelbruneButton::setKeyboardRing(bool ringed)
{
    if (ringed != m_keyboardRing) {
        m_keyboardRing = ringed;
        update();
    }
}

void SkelbruneButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // In fixture mode this passes false, so a pointer resting over the button cannot change its
    // look.
    setHovered(!SkelbrunePreferences::isFixture());
}

void SkelbruneButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void SkelbruneButton::setHovered(bool hovered)
{
    if (hovered == m_hovered) {
        return;
    }
    // The flag flips at once, while m_hover eases towards it.
    m_hovered = hovered;
    m_hover.animateTo(hovered ? 1 : 0, hovered ? Theme::buttonFeedback.hoverIn : Theme::buttonFeedback.hoverOut, easeOut, *this);
    update();
}

bool SkelbruneButton::hitButton(const QPoint& pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // Tests the pixel's centre against the unscaled shape, so shrinking never moves the edge from
    // under a press. With a radius of 10, pixel (0, 0) is tested at (0.5, 0.5), about 13.4 from
    // the corner's centre, and misses.
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}
