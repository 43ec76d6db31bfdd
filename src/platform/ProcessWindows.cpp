/*
 * Lists the desktop's windows by owning process and asks for one to be raised, both over a single
 * X connection. Each call picks the connection, checks it for errors and looks up the atoms it
 * needs; an atom that comes back as none ends the call with the "cannot say" answer. No window
 * list is kept between calls, so a listed window may be gone by the time it is activated.
 */
#include "platform/ProcessWindows.h"

#include "platform/XcbReplies.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

using xcb::Owned;

// Longest client list read, in windows: far beyond any desktop.
constexpr quint32 maxWindows = 65536;
constexpr quint32 sourcePager = 2;

xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name) { return xcb::atom(connection, name, true); }

using xcb::rootOf;

} // namespace

const ProcessWindows& ProcessWindows::system()
{
    // Built without a connection, so the application's own is looked up on each call, not fixed
    // here.
    static const X11ProcessWindows windows;
    return windows;
}

xcb_connection_t* X11ProcessWindows::connection() const
{
    if (m_connection) {
        return m_connection;
    }
    return xcb::appConnection();
}

std::optional<QMultiHash<int, quint32>> X11ProcessWindows::byProcess() const
{
    xcb_connection_t* x = connection();
    if (!x || xcb_connection_has_error(x)) {
        return std::nullopt;
    }
    const xcb_atom_t clientList = existingAtom(x, "_NET_CLIENT_LIST");
    const xcb_atom_t processId = existingAtom(x, "_NET_WM_PID");
    if (clientList == XCB_ATOM_NONE || processId == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // The limit counts 32-bit units, one per window; the server cuts a longer list there and the
    // rest goes unseen.
    const Owned<xcb_get_property_reply_t> list(xcb_get_property_reply(
        x, xcb_get_property(x, 0, rootOf(x), clientList, XCB_ATOM_WINDOW, 0, maxWindows), nullptr));
    if (!list || list->type != XCB_ATOM_WINDOW || list->format != 32) {
        return std::nullopt;
    }
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes: 12 bytes make 3 windows. An empty list yields an empty hash, not
    // nothing.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    // Every question first, then every answer: one wait for the whole list.
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        asked.push_back(xcb_get_property(x, 0, windows[i], processId, XCB_ATOM_CARDINAL, 0, 1));
    }
    QMultiHash<int, quint32> result;
    for (int i = 0; i < count; ++i) {
        // Answers pair with windows by index. A window that has closed since or names no process
        // fails the checks below and is left out.
        const Owned<xcb_get_property_reply_t> pid(xcb_get_property_reply(x, asked[static_cast<std::size_t>(i)], nullptr));
        if (pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
            result.insert(static_cast<int>(*static_cast<const quint32*>(xcb_get_property_value(pid.get()))), windows[i]);
        }
    }
    return result;
}

bool X11ProcessWindows::activate(quint32 window) const
{
    xcb_connection_t* x = connection();
    if (!x || xcb_connection_has_error(x)) {
        return false;
    }
    // A window manager that takes the request has made its name; without it the message would mean nothing.
    const xcb_atom_t activeWindow = existingAtom(x, "_NET_ACTIVE_WINDOW");
    if (activeWindow == XCB_ATOM_NONE) {
        return false;
    }
    xcb::sendToRoot(x, window, activeWindow, {sourcePager, XCB_CURRENT_TIME});
    // No reply is awaited that would push the message out, so it is flushed here. True means sent,
    // not that the window came forward.
    xcb_flush(x);
    return true;
}

} // namespace platform
