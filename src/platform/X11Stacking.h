#pragma once

#include <xcb/xcb.h>

#include <vector>

// Where the app's unmanaged windows stand among the root's children: in front of every window the window manager
// manages, never over another program's unmanaged windows (a screen locker, a menu, a screenshot's overlay),
// which no window manager manages either and which each program stacks for itself.
namespace platform::xcb {

// The root's children, bottom to top.
[[nodiscard]] std::vector<xcb_window_t> rootStack(xcb_connection_t* connection);

// The child of the root, in `stack` (bottom to top), that a window of the caller's comes to the front just above.
// Going up from `from`, a window of the caller's in `stack`, it is the highest window the window manager manages
// (one with WM_STATE, or its frame, which holds it) or of `ours`, windows of the caller's it may stand over,
// before another program's unmanaged window that shows: that one stays above, even where the window manager
// stacked a window over it (Metacity maps one over a screen locker). Windows of `app`, the caller's own menus and
// such, stop nothing. Where the window manager manages no window, every shown window that is not
// override-redirect counts as managed. XCB_NONE where none is there.
[[nodiscard]] xcb_window_t frontSibling(xcb_connection_t* connection, const std::vector<xcb_window_t>& stack,
                                        const std::vector<xcb_window_t>& ours, const std::vector<xcb_window_t>& app,
                                        xcb_window_t from);

// Restacks `windows`, children of the root, just above `sibling`, another child of it, in their order (bottom
// to top). A window gone meanwhile is no error. The caller flushes.
void stackJustAbove(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows, xcb_window_t sibling);

} // namespace platform::xcb
