#pragma once

#include <QRectF>

class QPainter;

// The rounded dark surface a floating rail element stands on: a translucent fill (Linux has no
// blur-behind), a white hairline inside its edge and a soft shadow below.
namespace FloatingSurface {

// Paints the surface covering `box` with corners of `radius`, its shadow around and below it.
void paint(QPainter& painter, const QRectF& box, double radius);
// How far the shadow reaches outside the box on each side (the bottom includes the drop).
[[nodiscard]] double shadowMargin();

} // namespace FloatingSurface
