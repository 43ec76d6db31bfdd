#pragma once

class QWidget;

namespace platform {

// Keeps an edge window on every workspace of an X11 desktop, as the edge windows must be wherever the
// user is. Before the window is mapped it carries the "all desktops" property; once mapped, the window
// manager is asked through EWMH client messages. Does nothing off X11.
void joinAllWorkspaces(QWidget& window);

} // namespace platform
