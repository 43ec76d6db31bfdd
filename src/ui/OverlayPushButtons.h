#pragma once

#include <QString>

class QWidget;

// The push buttons that stand on an overlay's dark pane: light text on a faint rounded fill that brightens
// under the pointer, dimmed text when disabled. Set on a container, it styles every push button inside it.
namespace OverlayPushButtons {

[[nodiscard]] QString styleSheet();
void apply(QWidget& widget);

} // namespace OverlayPushButtons
