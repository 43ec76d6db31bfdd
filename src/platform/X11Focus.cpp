#include "platform/X11Focus.h"

#include "platform/XcbReplies.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

using xcb::appConnection;
using xcb::Free;

// Whether the window manager may give `window` the keyboard: its input hint, through Qt, which writes it again
// as it maps the window, and its offer to take it itself (WM_TAKE_FOCUS), which a window manager counts as
// taking it.
void offerFocus(xcb_connection_t* connection, QWindow& handle, bool offered)
{
    handle.setFlag(Qt::WindowDoesNotAcceptFocus, !offered);
    const auto window = static_cast<xcb_window_t>(handle.winId());
    const xcb_atom_t protocols = xcb::atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t takeFocus = xcb::atom(connection, "WM_TAKE_FOCUS");
    const std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr));
    std::vector<xcb_atom_t> kept;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
            if (atoms[i] != takeFocus) {
                kept.push_back(atoms[i]);
            }
        }
    }
    if (offered) {
        kept.push_back(takeFocus);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(kept.size()), kept.data());
    xcb_flush(connection);
}

// Offers the keyboard again on the windows mapped without it, once the window manager has mapped them.
class FocusOnceMapped final : public QAbstractNativeEventFilter {
public:
    static FocusOnceMapped& shared()
    {
        static auto* filter = [] {
            auto* made = new FocusOnceMapped;
            qApp->installNativeEventFilter(made);
            return made;
        }();
        return *filter;
    }

    QHash<xcb_window_t, QPointer<QWindow>> waiting;

    // Offers the keyboard on `window` now, if it waits for its map.
    void offerNow(xcb_window_t window)
    {
        const QPointer<QWindow> handle = waiting.take(window);
        xcb_connection_t* connection = appConnection();
        if (handle && connection) {
            offerFocus(connection, *handle, true);
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (waiting.isEmpty() || type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
            return false;
        }
        const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (mapped->event == mapped->window) {
            offerNow(mapped->window);
        }
        return false;
    }
};

} // namespace

void showWithoutFocus(QWidget& window)
{
    xcb_connection_t* connection = appConnection();
    if (!connection || window.isVisible() || window.windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
        window.show();
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    QWindow& handle = *window.windowHandle();
    offerFocus(connection, handle, false);
    FocusOnceMapped::shared().waiting.insert(id, &handle);
    // Shown with the time of the user's last doing, not as one not to activate (time 0), which KWin answers
    // with its mark; a window that takes no keyboard is activated by no window manager.
    const bool withoutActivating = window.testAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    handle.setProperty("_q_showWithoutActivating", false);
    window.show();
    window.setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
}

void takeFocusNow(QWidget& window)
{
    if (window.internalWinId()) {
        FocusOnceMapped::shared().offerNow(static_cast<xcb_window_t>(window.internalWinId()));
    }
}

void moveFocusNow(QWidget& window)
{
    xcb_connection_t* connection = appConnection();
    if (!connection || !window.isVisible() || !window.internalWinId()) {
        return;
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.internalWinId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
}

bool appHasKeyboardNow()
{
    xcb_connection_t* connection = appConnection();
    if (!connection) {
        return false;
    }
    const std::unique_ptr<xcb_get_input_focus_reply_t, Free> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus) {
        return false;
    }
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [&focus](const QWindow* window) {
        return window->handle() && static_cast<xcb_window_t>(window->winId()) == focus->focus;
    });
}

void refuseFocus(QWidget& window)
{
    (void)window.winId();  // made now, if it was not yet
    // Set on the handle, not the widget, so the native window is not made again (it keeps its properties).
    QWindow& handle = *window.windowHandle();
    xcb_connection_t* connection = appConnection();
    if (!connection) {
        handle.setFlag(Qt::WindowDoesNotAcceptFocus, true);
        return;
    }
    // Qt offers every window WM_TAKE_FOCUS; a window manager looking for a window to focus takes that offer
    // as one that can be focused, whatever its input hint says.
    offerFocus(connection, handle, false);
}

} // namespace platform
