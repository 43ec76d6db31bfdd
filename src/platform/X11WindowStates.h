#pragma once

#include <QFlags>

class QWidget;
struct xcb_connection_t;

namespace platform {

// What a window of the app asks the window manager to keep it as, beyond what Qt's flags say.
enum class WindowState : unsigned {
    above = 1U << 3,        // above the windows that are not
    sticky = 1U << 0,       // on every workspace
    skipTaskbar = 1U << 1,  // out of the task bar and Alt-Tab
    skipPager = 1U << 2,    // out of the workspace switcher
};
Q_DECLARE_FLAGS(WindowStates, WindowState)
Q_DECLARE_OPERATORS_FOR_FLAGS(WindowStates)

// Keeps `states` on the top-level `window` through every showing. A window manager drops a window's states as
// it hides it, so they are written on the unmapped window before each map (Qt merges its own into them), and
// asked for again while it shows by `restoreStates`. Metacity and Mutter take a window, and the ones it is
// transient for, off their other workspaces as they activate it: as a window is activated, and as any window
// transient for one that keeps states hides, its states and its owners' are asked for again. Does nothing
// off X11.
void keepStates(QWidget& window, WindowStates states);
// Asks the window manager again for the states `window` keeps, when it shows; nothing for another window.
void restoreStates(QWidget& window);

// Above the other windows while `window` is the active one, and back among them once another is: it opens in
// front of the app's windows, which keep above, and goes behind a window the user clicks, also once the window
// manager has shown it again (back from another workspace, or from the task bar).
void aboveWhileActive(QWidget& window);

// Brings the shown top-level `window` to the front of its layer without asking for the keyboard, as the user's
// own doing (a pager's request): KWin answers an application's plain raise of a window while another
// application is active by marking it as demanding attention. A window no window manager manages restacks
// itself, shown or not, just above the highest window the window manager manages or the highest other window
// kept above later windows: never over another program's unmanaged windows (a screen locker, a menu). Off X11
// it is Qt's raise.
void raiseWithoutActivating(QWidget& window);

// Shows the top-level `window`, which no window manager manages, in front as raiseWithoutActivating has it: mapped
// at the bottom of the stack and restacked into its place at once, since KWin draws an unmanaged window that maps
// over every other one, a screen locker's too, until it sees it restacked. Off X11 it is Qt's show and raise.
void showInFront(QWidget& window);

// Keeps the top-level `window`, which no window manager manages, above the windows other applications map or
// raise later: as the server stacks another window over it, it is restacked just above that window, under
// whatever stood over that one. Does nothing off X11.
void keepAboveLaterWindows(QWidget& window);

// Whether states are added to a window or taken off it.
enum class StateChange { add, remove };
// The same on a connection and window of the caller's: changes `states` in `window`'s own properties while it
// is not mapped (Qt reads them as it maps it), else asks the window manager to, as EWMH has it.
void writeStates(xcb_connection_t* connection, unsigned window, WindowStates states, StateChange change);

} // namespace platform
