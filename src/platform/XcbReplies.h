#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// What the platform layer's X11 parts share: the replies the server hands over, the atoms they name, and the
// application's own connection.
namespace platform::xcb {

// A reply from the server, freed with `free` as xcb asks.
struct Free {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, Free>;

// The atom called `name`; made on the server unless `onlyIfExists`; XCB_ATOM_NONE where there is none.
inline xcb_atom_t atom(xcb_connection_t* connection, const char* name, bool onlyIfExists = false)
{
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Qt's connection to the X server, or null off X11.
inline xcb_connection_t* appConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace platform::xcb
