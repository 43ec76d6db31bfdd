#pragma once

#include <QPalette>

class QWidget;

// The one palette of the app's dark windows (the edge windows, their sheets and sheet windows, the settings
// window): the standard controls inside them (fields, pickers and their lists, push buttons, menus) are
// drawn dark, as a desktop draws them on a dark pane. A window hands it to every control inside it, except
// below a widget that carries a style sheet, which cuts its descendants off from it: restyle a control
// with a sheet of its own, never through a sheet on a container.
namespace OverlayPalette {

[[nodiscard]] QPalette dark();
// Gives `widget` the palette: a window of ours, or a menu (a window of its own that inherits nothing).
void apply(QWidget& widget);

} // namespace OverlayPalette
