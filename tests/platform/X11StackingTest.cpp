#include "platform/X11Stacking.h"

#include "platform/XcbReplies.h"
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// A window of a test stack: the window manager's frame holding a managed window (`depth` levels in), shown or
// not, a plain window no window manager took, another program's unmanaged window, an edge window of the
// caller's, shown or not, or another window of the caller's (a menu).
enum class Kind { frame, hiddenFrame, plain, unmanaged, ours, hiddenOurs, menu };

struct Layer {
    std::string name;
    Kind kind;
    int depth = 1;
};

class Stack {
public:
    explicit Stack(xcb_connection_t* connection) : m_connection(connection) {}

    // Makes the windows bottom to top, as later windows stand over earlier ones.
    void build(const std::vector<Layer>& layers)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        for (const Layer& layer : layers) {
            const bool unmanaged = layer.kind == Kind::unmanaged || layer.kind == Kind::ours
                                || layer.kind == Kind::hiddenOurs || layer.kind == Kind::menu;
            const xcb_window_t window = make(screen->root, unmanaged);
            m_windows[layer.name] = window;
            if (layer.kind == Kind::ours || layer.kind == Kind::hiddenOurs || layer.kind == Kind::menu) {
                app.push_back(window);
            }
            if (layer.kind == Kind::frame || layer.kind == Kind::hiddenFrame) {
                xcb_window_t client = window;
                for (int level = 0; level < layer.depth; ++level) {
                    client = make(client, false);
                    xcb_map_window(m_connection, client);
                }
                const xcb_atom_t wmState = platform::xcb::atom(m_connection, "WM_STATE");
                const std::uint32_t normal[] = {1, XCB_NONE};
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2, normal);
            }
            if (layer.kind != Kind::hiddenFrame && layer.kind != Kind::hiddenOurs) {
                xcb_map_window(m_connection, window);
            }
        }
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    [[nodiscard]] xcb_window_t operator[](const std::string& name) const
    {
        return name.empty() ? static_cast<xcb_window_t>(XCB_NONE) : m_windows.at(name);
    }
    [[nodiscard]] std::string nameOf(xcb_window_t window) const
    {
        for (const auto& [name, each] : m_windows) {
            if (each == window) {
                return name;
            }
        }
        return window == XCB_NONE ? "none" : "another";
    }
    // The test's windows as the server stacks them, bottom to top.
    [[nodiscard]] std::string order() const
    {
        std::string text;
        for (const xcb_window_t window : platform::xcb::rootStack(m_connection)) {
            const std::string name = nameOf(window);
            if (name != "another") {
                text += (text.empty() ? "" : " ") + name;
            }
        }
        return text;
    }

    // The caller's own windows: the edge's and its menus.
    std::vector<xcb_window_t> app;

private:
    xcb_window_t make(xcb_window_t parent, bool overrideRedirect)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {overrideRedirect ? 1U : 0U};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        return window;
    }

    xcb_connection_t* m_connection;
    std::map<std::string, xcb_window_t> m_windows;
};

} // namespace

// The window the app's unmanaged windows come to the front over: the highest the window manager manages, going
// up from the lowest of them, but never past another program's unmanaged window (a locker), even one a window
// manager stacked a window over; the app's own menus stop nothing; a hidden window of the app's stands over nothing
// and is no window manager's; with no window manager every plain window counts. Restacked there, the windows keep
// their order.
TEST(X11Stacking, TheFrontIsTheHighestManagedWindowUnderAnotherProgramsUnmanagedOne)
{
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    xcb_connection_t* connection = xcb_connect(display.name().toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const struct {
        const char* name;
        std::vector<Layer> layers;
        const char* from;
        std::vector<std::string> candidates;  // the caller's windows it may come just above
        const char* front;
        std::vector<std::string> moved;  // restacked there, bottom to top
        const char* order;
    } cases[] = {
        {"a managed window over the notch",
         {{"a", Kind::frame}, {"notch", Kind::ours}, {"b", Kind::frame}}, "notch", {}, "b", {"notch"}, "a b notch"},
        {"one in a frame two levels deep", {{"notch", Kind::ours}, {"b", Kind::frame, 2}}, "notch", {}, "b", {"notch"}, "b notch"},
        {"a window stacked over a locker over the notch",
         {{"a", Kind::frame}, {"notch", Kind::ours}, {"locker", Kind::unmanaged}, {"b", Kind::frame}}, "notch", {}, "none", {}, ""},
        {"the rail comes out over the notch, under the locker",
         {{"rail", Kind::ours}, {"a", Kind::frame}, {"notch", Kind::ours}, {"locker", Kind::unmanaged}, {"b", Kind::frame}},
         "notch", {"notch"}, "notch", {"rail"}, "a notch rail locker b"},
        {"a menu of the app's own stops nothing",
         {{"notch", Kind::ours}, {"menu", Kind::menu}, {"b", Kind::frame}}, "notch", {}, "b", {"notch"}, "menu b notch"},
        {"from a hidden notch, over the windows mapped since",
         {{"a", Kind::frame}, {"notch", Kind::hiddenOurs}, {"b", Kind::frame}, {"locker", Kind::unmanaged}, {"c", Kind::frame}},
         "notch", {}, "b", {}, ""},
        {"a hidden window stands over nothing", {{"a", Kind::frame}, {"notch", Kind::ours}, {"h", Kind::hiddenFrame}}, "notch", {},
         "none", {}, ""},
        {"no window manager: every plain window counts",
         {{"p", Kind::plain}, {"notch", Kind::ours}, {"q", Kind::plain}, {"locker", Kind::unmanaged}}, "notch", {}, "q",
         {"notch"}, "p q notch locker"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        Stack stack(connection);
        stack.build(each.layers);
        const auto windows = [&](const std::vector<std::string>& names) {
            std::vector<xcb_window_t> list;
            for (const std::string& name : names) {
                list.push_back(stack[name]);
            }
            return list;
        };
        const xcb_window_t front = platform::xcb::frontSibling(connection, platform::xcb::rootStack(connection),
                                                               windows(each.candidates), stack.app, stack[each.from]);
        EXPECT_EQ(stack.nameOf(front), each.front);
        if (!each.moved.empty()) {
            platform::xcb::stackJustAbove(connection, windows(each.moved), front);
            EXPECT_EQ(stack.order(), each.order);
        }
        // Gone before the next case.
        for (const Layer& layer : each.layers) {
            xcb_destroy_window(connection, stack[layer.name]);
        }
    }
    xcb_disconnect(connection);
}
