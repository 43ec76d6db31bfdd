#pragma once

#include <QRectF>

class QPainter;

// The pane the floating overlays stand on: a rounded rectangle of translucent material with a hairline
// inside its edge and a soft shadow below. Linux has no blur-behind, so the material is a painted
// translucent fill.
namespace GlassSurface {

// Paints the pane covering `pane`, its shadow around and below it, with corners of `radius`.
void paint(QPainter& painter, const QRectF& pane, double radius);

} // namespace GlassSurface
