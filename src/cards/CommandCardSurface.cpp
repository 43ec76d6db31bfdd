/*
 * Paints a card's background: the glass surface first, then a rounded border line over it.
 */
#include "cards/CommandCardSurface.h"

#include "cards/CardTheme.h"
#include "ui/GlassSurface.h"

#include <QPainter>
#include <QPainterPath>

namespace CommandCardSurface {

void paint(QPainter& painter, const QRectF& box, const Theme::Rgba& border, const QWidget& card)
{
    const Theme::CommandCard& look = Theme::commandCard;
    GlassSurface::paint(painter, box, look.box.radius, GlassSurface::over(card));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so the path moves in by half its width: border 1 and radius 18
    // give inset 0.5 and radius 17.5.
    const double half = look.border / 2;
    QPainterPath line;
    line.addRoundedRect(box.adjusted(half, half, -half, -half), look.box.radius - half, look.box.radius - half);
    painter.setPen(QPen(border.opacity(look.borderOpacity).color(), look.border));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.restore();
}

} // namespace CommandCardSurface
