/*
 * Paints a rounded panel in three passes: a stacked soft shadow clipped to the outside, the fill,
 * and a thin border. The painter's state is saved and restored around them.
 */
#include "rail/FloatingSurface.h"

#include "ui/RailTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace FloatingSurface {

namespace {

// Callers may pass a radius made negative by shrinking, which becomes square corners here.
QPainterPath rounded(const QRectF& box, double radius)
{
    QPainterPath path;
    path.addRoundedRect(box, std::max(0.0, radius), std::max(0.0, radius));
    return path;
}

} // namespace

double shadowMargin()
{
    return Theme::floatingSurface.shadowRadius + Theme::floatingSurface.shadowDrop;
}

void paint(QPainter& painter, const QRectF& box, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Layers growing outwards, each adding a little darkness, only outside the surface.
    const QRectF cast = box.translated(0, Theme::floatingSurface.shadowDrop);
    const QRectF outer = cast.adjusted(-Theme::floatingSurface.shadowRadius, -Theme::floatingSurface.shadowRadius,
                                       Theme::floatingSurface.shadowRadius, Theme::floatingSurface.shadowRadius);
    // The surface is cut out of the clip because its fill is translucent and a shadow beneath
    // would darken it.
    painter.setClipPath(rounded(outer, radius + Theme::floatingSurface.shadowRadius).subtracted(rounded(box, radius)));
    painter.setPen(Qt::NoPen);
    for (int i = Theme::floatingSurface.shadowLayers; i >= 1; --i) {
        // With 4 layers and a shadow radius of 8, grow runs 4, 2, 0, -2, so the shadow's edge
        // softens on both sides of the cast box.
        const double grow =
            Theme::floatingSurface.shadowRadius * (double(i) / Theme::floatingSurface.shadowLayers - 0.5);
        painter.setBrush(Theme::floatingSurface.shadow.opacity(1.0 / Theme::floatingSurface.shadowLayers).color());
        painter.drawPath(rounded(cast.adjusted(-grow, -grow, grow, grow), radius + grow));
    }
    painter.setClipping(false);
    painter.fillPath(rounded(box, radius), Theme::floatingSurface.material.color());
    // Half the pen's width inwards, so the border stays within the box.
    const double inset = Theme::floatingSurface.borderWidth / 2;
    QPen border(Theme::floatingSurface.border.color());
    border.setWidthF(Theme::floatingSurface.borderWidth);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(box.adjusted(inset, inset, -inset, -inset), radius - inset));
    painter.restore();
}

} // namespace FloatingSurface
