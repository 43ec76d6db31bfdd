#include "ui/GlassSurface.h"

#include "ui/PanelTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace GlassSurface {

namespace {

// The property that marks a widget laid over the app's content.
const char* const overContent = "glassOverContent";

QList<QPointer<QWidget>>& marked()
{
    static QList<QPointer<QWidget>> widgets;
    return widgets;
}

QPainterPath rounded(const QRectF& box, double radius)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

// A soft shadow of the pane's shape, moved down: layers that grow outwards, each adding a little
// darkness, so it fades over the shadow's radius. Only what lies outside the pane is drawn, so the
// translucent pane keeps its own colour.
void paintShadow(QPainter& painter, const QRectF& pane, double radius)
{
    const QRectF cast = pane.translated(0, Theme::glass.shadowDrop);
    const QRectF outer = cast.adjusted(-Theme::glass.shadowRadius, -Theme::glass.shadowRadius,
                                       Theme::glass.shadowRadius, Theme::glass.shadowRadius);
    painter.save();
    painter.setClipPath(rounded(outer, radius + Theme::glass.shadowRadius).subtracted(rounded(pane, radius)));
    painter.setPen(Qt::NoPen);
    const int layers = Theme::glass.shadowLayers;
    for (int i = layers; i >= 1; --i) {
        const double grow = Theme::glass.shadowRadius * (double(i) / layers - 0.5);
        const QRectF box = cast.adjusted(-grow, -grow, grow, grow);
        painter.setBrush(Theme::glass.shadow.opacity(1.0 / layers).color());
        painter.drawPath(rounded(box, std::max(0.0, radius + grow)));
    }
    painter.restore();
}

} // namespace

void standOverContent(QWidget& widget)
{
    if (!widget.property(overContent).toBool()) {
        widget.setProperty(overContent, true);
        marked().append(&widget);
    }
}

QList<QWidget*> standingOverContent()
{
    marked().removeAll(nullptr);
    QList<QWidget*> result;
    for (const QPointer<QWidget>& widget : marked()) {
        result.append(widget);
    }
    return result;
}

Over over(const QWidget& widget)
{
    for (const QWidget* each = &widget; each; each = each->parentWidget()) {
        if (each->property(overContent).toBool()) {
            return Over::content;
        }
    }
    return Over::desktop;
}

QColor material(Over over)
{
    return (over == Over::content ? Theme::glass.materialOverContent : Theme::glass.material).color();
}

void paint(QPainter& painter, const QRectF& pane, double radius, Over over)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pane that fills what it is painted in (a card in its column) has no room for a shadow: cut to its
    // rectangle, one would show only as dark wedges under its rounded corners.
    const QPaintDevice* device = painter.device();
    const QRectF room = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
    if (room.adjusted(Theme::glass.shadowDrop, 0, -Theme::glass.shadowDrop, -Theme::glass.shadowDrop).contains(pane)) {
        paintShadow(painter, pane, radius);
    }
    const QPainterPath shape = rounded(pane, radius);
    painter.fillPath(shape, material(over));
    // A stroke of width w centred on a path inset by w/2 lies wholly inside the pane.
    const double inset = Theme::glass.hairlineWidth / 2;
    QPen hairline(Theme::glass.hairline.color());
    hairline.setWidthF(Theme::glass.hairlineWidth);
    painter.setPen(hairline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(pane.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset)));
    painter.restore();
}

} // namespace GlassSurface
