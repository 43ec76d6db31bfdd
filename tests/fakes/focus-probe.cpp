// Shows a window as the app shows its panel without the keyboard, on the X display it is given ($DISPLAY,
// platform xcb), and then reads nothing of the X server until its input gives it a line: the app on a busy
// machine, which reads the window's map late. Prints "shown <window id>" once it has asked for the map; reads
// the X server from the line on, and ends when its input closes.
#include "platform/X11Focus.h"
#include "platform/XcbReplies.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The server's time now, from a property written on `window` over a connection of its own: what the app has
// of the user's last doing once it has read any event.
xcb_timestamp_t serverTime(xcb_window_t window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return XCB_CURRENT_TIME;
    }
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(connection);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (property) {
            time = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
        }
        std::free(event);
        if (property) {
            break;
        }
    }
    xcb_disconnect(connection);
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        std::fprintf(stderr, "not on X11\n");
        return 1;
    }
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setGeometry(300, 300, 400, 300);
    // The app shows its windows with the time of the user's last doing, which a window manager weighs against
    // the active window's: a window without one is a program just started, which they give the keyboard.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_timestamp_t time = serverTime(id);
    xcb_connection_t* connection = x11->connection();
    if (time == XCB_CURRENT_TIME) {
        std::fprintf(stderr, "no time from the server\n");
        return 1;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, platform::xcb::atom(connection, "_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &time);
    platform::showWithoutFocus(window);
    xcb_flush(connection);
    std::printf("shown %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);

    std::string line;
    if (!std::getline(std::cin, line)) {
        return 0;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
        }
    });
    return app.exec();
}
