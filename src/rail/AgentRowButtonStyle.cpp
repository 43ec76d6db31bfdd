/*
 * Paints a row's background from two amounts, `hover` and `press`, that run while the row
 * animates. `fill` and `highlight` give the end states for plain flags and `paint` blends between
 * the same colours, so a change of precedence in one must be made in the other. Selection
 * overrides hover and press in both.
 */
#include "rail/AgentRowButtonStyle.h"

#include "ui/PanelTheme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Each channel moves separately in a straight line: alpha 0.2 towards 0.6 at 0.25 gives 0.3. The
// amount is not clamped.
Theme::Rgba mixedFill(const Theme::Rgba& from, const Theme::Rgba& to, double amount)
{
    const auto lerp = [amount](double a, double b) { return a + (b - a) * amount; };
    return {lerp(from.red, to.red), lerp(from.green, to.green), lerp(from.blue, to.blue), lerp(from.alpha, to.alpha)};
}
} // namespace

Theme::Rgba AgentRowButtonStyle::fill(bool pressed) const
{
    if (selected) {
        return Theme::rowStyle.selected;
    }
    if (pressed) {
        return Theme::rowStyle.pressed;
    }
    return hovered ? Theme::rowStyle.hovered : Theme::palette.primary.opacity(0);
}

double AgentRowButtonStyle::highlight() const
{
    return selected || hovered ? Theme::rowStyle.highlight.alpha : 0;
}

double AgentRowButtonStyle::scale(bool pressed)
{
    return pressed ? Theme::rowStyle.pressedScale : 1;
}

void AgentRowButtonStyle::paint(QPainter& painter, const QRectF& box, double hover, double press) const
{
    Theme::Rgba color = Theme::rowStyle.selected;
    double sheen = Theme::rowStyle.highlight.alpha;
    if (!selected) {
        // Hover is mixed first and press over the result, so at `press` 1 the pressed colour shows
        // whatever `hover` is.
        const Theme::Rgba resting = mixedFill(Theme::palette.primary.opacity(0), Theme::rowStyle.hovered, hover);
        color = mixedFill(resting, Theme::rowStyle.pressed, press);
        sheen *= hover;
    }
    QPainterPath shape;
    shape.addRoundedRect(box, Theme::rowStyle.radius, Theme::rowStyle.radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, color.color());
    if (sheen > 0) {
        // The gradient ends at the box's middle; below it the last colour, fully clear, carries
        // on.
        QLinearGradient gradient(box.topLeft(), QPointF(box.left(), box.center().y()));
        gradient.setColorAt(0, Theme::palette.white.opacity(sheen).color());
        gradient.setColorAt(1, Theme::palette.white.opacity(0).color());
        painter.fillPath(shape, gradient);
    }
    painter.restore();
}
