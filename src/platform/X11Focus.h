#pragma once

class QWidget;

namespace platform {

// Makes `window` one the window manager never gives the keyboard to, not even when the window that had it
// closes and it looks for another: no input hint, and no offer to take the focus itself (WM_TAKE_FOCUS,
// which a window manager counts as taking it). Clicks still reach it. Off X11 only Qt's flag is set.
void refuseFocus(QWidget& window);

// Shows the hidden top-level `window` without the keyboard, as a window that takes none until the window
// manager has mapped it, and offers the keyboard then, so a click gives it the keyboard (a click the window
// manager had before the app read the map, too: the window takes the keyboard itself, at the click's time,
// unless the active window was used since). Shown as one not to activate (user time 0) instead, KWin marks a
// window an inactive application maps as demanding attention. Off X11, or for a window no window manager
// manages, Qt's show.
void showWithoutFocus(QWidget& window);
// Offers the keyboard on `window` at once when it is still being mapped without it, as it is about to be
// activated.
void takeFocusNow(QWidget& window);
// Moves the keyboard, which a window of the app has, to the shown top-level `window` at once, itself: the server
// moves it before any later request of the app, so a window manager sees it there before the window that had
// it unmaps, and hands it on to no other application. Does nothing off X11.
void moveFocusNow(QWidget& window);
// Whether the server has the keyboard on one of the app's own top-level windows now. Qt's news of it lags: it
// reports the app inactive when a focus-in is read more than 400 ms after the focus-out before it, which a busy
// main thread makes happen while one of its windows has the keyboard. False off X11.
[[nodiscard]] bool appHasKeyboardNow();

} // namespace platform
