#pragma once

#include <QString>

class QPushButton;

// The push buttons that stand on an overlay's dark pane: light text in the kit's face on a faint rounded
// fill that brightens under the pointer, dimmed text when disabled, a ring while Tab has brought the keyboard to them (a click
// leaves the keyboard where it was). Set on each button: a sheet on a container would cut the
// other controls inside it off from the window's palette (OverlayPalette).
namespace OverlayPushButtons {

[[nodiscard]] QString styleSheet();
void apply(QPushButton& button);

} // namespace OverlayPushButtons
