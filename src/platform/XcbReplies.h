#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QPair>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>

// What the platform layer's X11 parts share: the replies the server hands over, the atoms they name, and the
// application's own connection.
namespace platform::xcb {

// A reply from the server, freed with `free` as xcb asks.
struct Free {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, Free>;

// The atom called `name`; made on the server unless `onlyIfExists`; XCB_ATOM_NONE where there is none. An atom
// lasts as long as the server, so each is asked for once per connection.
inline xcb_atom_t atom(xcb_connection_t* connection, const char* name, bool onlyIfExists = false)
{
    static std::mutex guard;
    static QHash<QPair<xcb_connection_t*, QByteArray>, xcb_atom_t> known;
    const QPair<xcb_connection_t*, QByteArray> key(connection, QByteArray(name));
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (const auto found = known.constFind(key); found != known.constEnd()) {
            return *found;
        }
    }
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    // One not made yet may be made later by another program.
    if (atom != XCB_ATOM_NONE) {
        const std::lock_guard<std::mutex> lock(guard);
        known.insert(key, atom);
    }
    return atom;
}

// The first screen's root window.
inline xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Sends the window manager a request of `type` about `window`, with `data` as its 32-bit fields, as EWMH has
// clients do: a client message to the root. The caller flushes.
inline void sendToRoot(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (const std::uint32_t value : data) {
        event.data.data32[i++] = value;
    }
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Qt's connection to the X server, or null off X11.
inline xcb_connection_t* appConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace platform::xcb
