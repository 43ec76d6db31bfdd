#include "rail/AgentRowButtonStyle.h"

#include "ui/PanelTheme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
const Theme::RowStyle& look = Theme::rowStyle;

Theme::Rgba mix(const Theme::Rgba& from, const Theme::Rgba& to, double amount)
{
    const auto lerp = [amount](double a, double b) { return a + (b - a) * amount; };
    return {lerp(from.red, to.red), lerp(from.green, to.green), lerp(from.blue, to.blue), lerp(from.alpha, to.alpha)};
}
} // namespace

Theme::Rgba AgentRowButtonStyle::fill(bool pressed) const
{
    if (selected) {
        return look.selected;
    }
    if (pressed) {
        return look.pressed;
    }
    return hovered ? look.hovered : Theme::palette.primary.opacity(0);
}

double AgentRowButtonStyle::highlight() const { return selected || hovered ? look.highlight.alpha : 0; }

double AgentRowButtonStyle::scale(bool pressed) { return pressed ? look.pressedScale : 1; }

void AgentRowButtonStyle::paint(QPainter& painter, const QRectF& box, double hover, double press) const
{
    Theme::Rgba color = look.selected;
    double sheen = look.highlight.alpha;
    if (!selected) {
        const Theme::Rgba resting = mix(Theme::palette.primary.opacity(0), look.hovered, hover);
        color = mix(resting, look.pressed, press);
        sheen *= hover;
    }
    QPainterPath shape;
    shape.addRoundedRect(box, look.radius, look.radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, color.color());
    if (sheen > 0) {
        QLinearGradient gradient(box.topLeft(), QPointF(box.left(), box.center().y()));
        gradient.setColorAt(0, Theme::palette.white.opacity(sheen).color());
        gradient.setColorAt(1, Theme::palette.white.opacity(0).color());
        painter.fillPath(shape, gradient);
    }
    painter.restore();
}
