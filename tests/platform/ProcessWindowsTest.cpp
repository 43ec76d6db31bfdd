/*
 * Checks platform::X11ProcessWindows against a real X server over two connections to one private
 * display: `app` asks the questions, and WindowManager plays the other side. What passes between
 * them is held by the server, as properties on the root and on the managed windows, and as a
 * client message sent to the root. The lookups run once before the manager connects and again
 * after it has published its properties, so the order of the steps matters.
 */
#include "platform/ProcessWindows.h"

#include "support/PrivateDisplay.h"

#include <QSet>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The name goes out with its length, not a terminator. The 0 asks the server to create an atom
    // it lacks, so XCB_ATOM_NONE comes back only when the request itself fails.
    const std::unique_ptr<xcb_intern_atom_reply_t, XcbFree> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The test plays the window manager on a private display: it keeps the client list and takes the
// activation requests sent to the root window.
class WindowManager final {
public:
    explicit WindowManager(const QString& display) : connection(xcb_connect(display.toUtf8().constData(), nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The server lets one client at a time select this mask on a window, and hands that client
        // the events others send to the root under the same mask.
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        // As a window manager does, it names the requests it takes.
        const xcb_atom_t supported = atom(connection, "_NET_ACTIVE_WINDOW");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1,
                            &supported);
        sync();
    }
    ~WindowManager() { xcb_disconnect(connection); }

    // A window owned by process `pid` (none for 0), on the client list.
    quint32 manage(quint32 pid)
    {
        const quint32 window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid != 0) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                                32, 1, &pid);
        }
        // Appending creates the property for the first window and adds one 32-bit id for each
        // later one, so earlier windows stay listed.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            1, &window);
        sync();
        return window;
    }

    // The next client message sent to the root window.
    std::unique_ptr<xcb_client_message_event_t, XcbFree> nextRequest()
    {
        // Blocks until an event arrives and gives null only once the connection has failed, so a
        // request must already be on its way when this is called.
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            // The top bit marks an event made by another client's send request: a client message,
            // type 33, then arrives as 161, and 161 & 0x7f is 33 again.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                return std::unique_ptr<xcb_client_message_event_t, XcbFree>(
                    reinterpret_cast<xcb_client_message_event_t*>(event));
            }
            std::free(event);
        }
        return nullptr;
    }

    xcb_connection_t* connection;
    xcb_window_t root = 0;

private:
    // Waiting for any reply is enough: the server handles one connection's requests in order, so
    // the changes sent earlier are in place before `app` looks.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
};

} // namespace

TEST(X11ProcessWindows, ListsTheManagedWindowsByProcessAndAsksForOneToBeActivated)
{
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    xcb_connection_t* app = xcb_connect(display.name().toUtf8().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(app), 0);
    const platform::X11ProcessWindows windows(app);
    EXPECT_FALSE(windows.byProcess().has_value()) << "no window manager keeps a client list yet";
    EXPECT_FALSE(windows.activate(1)) << "nor takes an activation request";

    WindowManager manager(display.name());
    const quint32 first = manager.manage(4242);
    const quint32 second = manager.manage(4242);
    const quint32 other = manager.manage(77);
    manager.manage(0);
    const auto listed = windows.byProcess();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 3) << "a window without a process id is left out";
    const QList<quint32> owned = listed->values(4242);
    // Compared as sets, so the order in which the two windows come back does not matter.
    EXPECT_EQ(QSet<quint32>(owned.begin(), owned.end()), (QSet<quint32>{first, second}));
    EXPECT_EQ(listed->values(77), QList<quint32>{other});

    EXPECT_TRUE(windows.activate(other));
    const auto request = manager.nextRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->type, atom(manager.connection, "_NET_ACTIVE_WINDOW"));
    EXPECT_EQ(request->window, other);
    EXPECT_EQ(request->data.data32[0], 2u) << "asked as a pager asks, which window managers honour";
    xcb_disconnect(app);
}
