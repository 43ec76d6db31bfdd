/*
 * Traces the outline as a closed polygon around a lowered centre, blending the two forms' radii
 * direction by direction and scaling them by the rectangle's width alone.
 */
#include "ui/MascotShape.h"

#include "ui/Theme.h"

#include <cmath>
#include <numbers>

QPainterPath MascotShape::path(const QRectF& rect) const
{
    using MascotForms::samples;
    const double scale = rect.width() / Theme::mascot.unitsPerWidth;
    const QPointF centre(rect.center().x(), rect.center().y() + Theme::mascot.centreDrop * rect.height());
    const auto radiusAt = [&](int k) {
        const double a = MascotForms::radius(from, k);
        return a + progress * (MascotForms::radius(to, k) - a);
    };
    QPainterPath outline;
    outline.moveTo(centre.x() + scale * radiusAt(0), centre.y());
    for (int i = 1; i <= samples; ++i) {
        const double theta = (double(i) / samples + double(i) / samples) * std::numbers::pi;
        // The last step, i = 180, takes sample 0 again, which brings the polygon back to its
        // starting point.
        const double r = radiusAt(i % samples);
        outline.lineTo(centre.x() + scale * r * std::cos(theta), centre.y() + scale * r * std::sin(theta));
    }
    outline.closeSubpath();
    return outline;
}
