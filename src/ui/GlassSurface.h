#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The pane the floating overlays stand on: a rounded rectangle of translucent material with a hairline
// inside its edge and a soft shadow below. Linux has no blur-behind, so the material is a painted
// translucent fill: over the desktop it lets the pane sit lightly, but over the app's own text that text
// would run through the pane's, so there it is opaque.
namespace GlassSurface {

// What the pane stands over: the desktop (a panel, a window of its own), or the app's own content (a
// sheet, a confirmation, a window over another of the app's).
enum class Over { desktop, content };

// The material's colour over `over`.
[[nodiscard]] QColor material(Over over);
// Paints the pane covering `pane`, its shadow around and below it, with corners of `radius`.
void paint(QPainter& painter, const QRectF& pane, double radius, Over over = Over::desktop);

} // namespace GlassSurface
