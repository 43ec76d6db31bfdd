#include "rail/FloatingSurface.h"

#include "ui/RailTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace FloatingSurface {

namespace {

const Theme::FloatingSurface& look = Theme::floatingSurface;

QPainterPath rounded(const QRectF& box, double radius)
{
    QPainterPath path;
    path.addRoundedRect(box, std::max(0.0, radius), std::max(0.0, radius));
    return path;
}

} // namespace

double shadowMargin() { return look.shadowRadius + look.shadowDrop; }

void paint(QPainter& painter, const QRectF& box, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Layers growing outwards, each adding a little darkness, only outside the surface.
    const QRectF cast = box.translated(0, look.shadowDrop);
    const QRectF outer = cast.adjusted(-look.shadowRadius, -look.shadowRadius, look.shadowRadius, look.shadowRadius);
    painter.setClipPath(rounded(outer, radius + look.shadowRadius).subtracted(rounded(box, radius)));
    painter.setPen(Qt::NoPen);
    for (int i = look.shadowLayers; i >= 1; --i) {
        const double grow = look.shadowRadius * (double(i) / look.shadowLayers - 0.5);
        painter.setBrush(look.shadow.opacity(1.0 / look.shadowLayers).color());
        painter.drawPath(rounded(cast.adjusted(-grow, -grow, grow, grow), radius + grow));
    }
    painter.setClipping(false);
    painter.fillPath(rounded(box, radius), look.material.color());
    const double inset = look.borderWidth / 2;
    QPen border(look.border.color());
    border.setWidthF(look.borderWidth);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(box.adjusted(inset, inset, -inset, -inset), radius - inset));
    painter.restore();
}

} // namespace FloatingSurface
