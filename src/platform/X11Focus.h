#pragma once

class QWidget;

namespace platform {

// Makes `window` one the window manager never gives the keyboard to, not even when the window that had it
// closes and it looks for another: no input hint, and no offer to take the focus itself (WM_TAKE_FOCUS,
// which a window manager counts as taking it). Clicks still reach it. Off X11 only Qt's flag is set.
void refuseFocus(QWidget& window);

} // namespace platform
