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
#include <optional>
#include <vector>

namespace platform {

namespace {

using xcb::appConnection;
using xcb::Free;

// Whether the window manager may give `window` the keyboard: its input hint, through Qt, which writes it again
// as it maps the window, and its offer to take it itself (WM_TAKE_FOCUS), which a window manager counts as
// taking it. Gives the sequence number of its last request.
unsigned int offerFocus(xcb_connection_t* connection, QWindow& handle, bool offered)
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
    const xcb_void_cookie_t last = xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols,
                                                        XCB_ATOM_ATOM, 32, static_cast<uint32_t>(kept.size()), kept.data());
    xcb_flush(connection);
    return last.sequence;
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
    // The X input extension's, whose events carry Qt's pointer.
    std::optional<uint8_t> inputOpcode = []() -> std::optional<uint8_t> {
        xcb_connection_t* connection = appConnection();
        if (!connection) {
            return std::nullopt;
        }
        static constexpr char name[] = "XInputExtension";
        const std::unique_ptr<xcb_query_extension_reply_t, Free> reply(xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr));
        return reply && reply->present ? std::optional<uint8_t>(reply->major_opcode) : std::nullopt;
    }();
    // The windows offered the keyboard once mapped, until the first click on them: the offer's last request.
    QHash<xcb_window_t, unsigned int> offered;

    // Offers the keyboard on `window` now, if it waits for its map.
    void offerNow(xcb_window_t window)
    {
        const QPointer<QWindow> handle = waiting.take(window);
        xcb_connection_t* connection = appConnection();
        if (handle && connection) {
            offered.insert(window, offerFocus(connection, *handle, true));
        }
    }

    // A click the server had before the offer, which a busy app makes only as it reads the map late: the window
    // manager saw a window that takes no keyboard and gave it none (KWin then ignores the app's own asking, as
    // it counts the window as given the keyboard already). The click's window takes it at the click's time,
    // which the server refuses if the keyboard has moved since. `sequence`: the event's, the low 16 bits of the
    // last request the server had read.
    void clicked(xcb_window_t window, uint16_t sequence, xcb_timestamp_t time)
    {
        const auto it = offered.constFind(window);
        if (it == offered.cend()) {
            return;
        }
        const bool beforeTheOffer = static_cast<int16_t>(static_cast<uint16_t>(sequence - *it)) < 0;
        offered.erase(it);
        xcb_connection_t* connection = appConnection();
        if (beforeTheOffer && connection && !usedSince(connection, time)) {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, time);
            xcb_flush(connection);
        }
    }

    // Whether the user has used the active window since `time`, as its _NET_WM_USER_TIME says (a window manager
    // weighs a request to activate another window the same way): a click there after the one on the app's
    // window, which moved the keyboard with an older time than the server counts, or a key typed there.
    static bool usedSince(xcb_connection_t* connection, xcb_timestamp_t time)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const auto cardinal = [connection](xcb_window_t of, const char* name, xcb_atom_t type) -> std::optional<uint32_t> {
            const std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, of, xcb::atom(connection, name), type, 0, 1), nullptr));
            if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
                return std::nullopt;
            }
            return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        };
        const auto active = cardinal(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        if (!active || *active == XCB_WINDOW_NONE) {
            return false;
        }
        const xcb_window_t holder = cardinal(*active, "_NET_WM_USER_TIME_WINDOW", XCB_ATOM_WINDOW).value_or(*active);
        const auto used = cardinal(holder, "_NET_WM_USER_TIME", XCB_ATOM_CARDINAL);
        return used && static_cast<int32_t>(*used - time) > 0;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if ((waiting.isEmpty() && offered.isEmpty()) || type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            clicked(press->event, press->sequence, press->time);
            return false;
        }
        // Qt reads the pointer through the X input extension, whose press has its time 12 bytes in and its
        // window 24.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            constexpr uint16_t inputButtonPress = 4;
            if (inputOpcode && generic->extension == *inputOpcode && generic->event_type == inputButtonPress) {
                xcb_timestamp_t time = 0;
                xcb_window_t window = 0;
                std::memcpy(&time, reinterpret_cast<const char*>(event) + 12, sizeof time);
                std::memcpy(&window, reinterpret_cast<const char*>(event) + 24, sizeof window);
                clicked(window, generic->sequence, time);
            }
            return false;
        }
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
    FocusOnceMapped::shared().offered.remove(id);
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
