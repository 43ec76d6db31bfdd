#pragma once

#include <QColor>
#include <QList>
#include <QRectF>

class QPainter;
class QWidget;

// The pane the floating overlays stand on: a rounded rectangle of translucent material with a hairline
// inside its edge and a soft shadow below. Linux has no blur-behind, so the material is a painted
// translucent fill: over the desktop it lets the pane sit lightly, but over the app's own text that text
// would run through the pane's, so there it is opaque.
namespace GlassSurface {

// What the pane stands over: the desktop (a panel, a window of its own), or the app's own content (a
// sheet, a confirmation, a window over another of the app's, a menu or card floating over a conversation).
enum class Over { desktop, content };

// Marks `widget` as laid over the app's own content: whoever lays a surface there (a sheet, a confirmation
// over a tab, the composer's command menu and cards over the transcript) marks it, and every pane painted in
// it or in a widget inside it is opaque.
void standOverContent(QWidget& widget);
// The widgets so marked that still exist, shown or not: what may cover a card.
[[nodiscard]] QList<QWidget*> standingOverContent();
// What a pane painted in `widget` stands over: the app's content when it or a widget it lies in is so
// marked, else the desktop. Every surface asks this of the widget it paints in.
[[nodiscard]] Over over(const QWidget& widget);

// The material's colour over `over`.
[[nodiscard]] QColor material(Over over);
// Paints the pane covering `pane`, its shadow around and below it, with corners of `radius`. A pane with
// no room around it in the device painted on casts no shadow.
void paint(QPainter& painter, const QRectF& pane, double radius, Over over);

} // namespace GlassSurface
