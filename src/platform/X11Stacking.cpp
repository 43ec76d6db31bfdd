/*
 * Works on snapshots of the X server's stacking order: the root's children are read bottom to top,
 * a walk up that list picks the window to stand just above, and a run of configure requests puts
 * the caller's windows there. Nothing is kept between calls, so a window may vanish after the list
 * was read; its missing reply then drops it from the choice. Replies are read only after a whole
 * batch of requests is sent, which saves a round trip for each window.
 */
#include "platform/X11Stacking.h"

#include "platform/XcbReplies.h"

#include <algorithm>
#include <utility>

namespace platform::xcb {

namespace {

// How deep a window manager's frame holds the window it manages: KWin's holds a wrapper that holds it.
constexpr int deepestClient = 3;

// Of `candidates`, the ones that are or hold a window with WM_STATE, which only a window manager sets; each
// level of them is asked for at once.
std::vector<xcb_window_t> holdingClients(xcb_connection_t* connection, const std::vector<xcb_window_t>& candidates)
{
    const xcb_atom_t wmState = atom(connection, "WM_STATE");
    std::vector<xcb_window_t> holding;
    // Each window to look at, with the candidate that holds it.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> level;
    for (const xcb_window_t each : candidates) {
        level.emplace_back(each, each);
    }
    // Depth 0 is the candidates themselves. A client in a wrapper in a frame is found at depth 2,
    // and its frame is what gets listed.
    for (int depth = 0; depth <= deepestClient && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> states;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const auto& [window, holder] : level) {
            // A length of 0 fetches no value: the reply's type alone tells whether the property is
            // there.
            states.push_back(xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
            trees.push_back(xcb_query_tree(connection, window));
        }
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const Owned<xcb_get_property_reply_t> state(xcb_get_property_reply(connection, states[i], nullptr));
            const Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, trees[i], nullptr));
            const xcb_window_t holder = level[i].second;
            // One hit settles a holder, and listing it twice is avoided. Its other descendants may
            // already be queued from a sibling's branch, so they are passed over here.
            if (std::find(holding.begin(), holding.end(), holder) != holding.end()) {
                continue;
            }
            if (state && state->type != XCB_NONE) {
                holding.push_back(holder);
            } else if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                for (int c = 0; c < xcb_query_tree_children_length(tree.get()); ++c) {
                    next.emplace_back(children[c], holder);
                }
            }
        }
        level = std::move(next);
    }
    return holding;
}

} // namespace

std::vector<xcb_window_t> rootStack(xcb_connection_t* connection)
{
    const Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, rootOf(connection)), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The two pointers select the range constructor, which copies the ids out before the reply
    // that owns them goes.
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

xcb_window_t frontSibling(xcb_connection_t* connection, const std::vector<xcb_window_t>& stack,
                          const std::vector<xcb_window_t>& ours, const std::vector<xcb_window_t>& app, xcb_window_t from)
{
    const auto holds = [](const std::vector<xcb_window_t>& list, xcb_window_t window) {
        return std::find(list.begin(), list.end(), window) != list.end();
    };
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(stack.size());
    for (const xcb_window_t window : stack) {
        asked.push_back(xcb_get_window_attributes(connection, window));
    }
    std::vector<xcb_window_t> plain;
    std::vector<xcb_window_t> unmanaged;  // another program's, shown
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const Owned<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(connection, asked[i], nullptr));
        // Viewable rules out a window that is unmapped, and input-only windows show nothing that
        // could be covered.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        if (!attributes->override_redirect) {
            plain.push_back(stack[i]);
        } else if (!holds(app, stack[i])) {
            unmanaged.push_back(stack[i]);
        }
    }
    std::vector<xcb_window_t> managed = holdingClients(connection, plain);
    if (managed.empty()) {
        managed = plain;  // no window manager: every plain window stands for itself
    }
    // A `from` that is not in the stack leaves the walk below empty, and the result XCB_NONE.
    const auto start = std::find(stack.begin(), stack.end(), from);
    xcb_window_t front = XCB_NONE;
    // With a stack of from, A, L, B, where A and B are managed and L is unmanaged, A is taken, L
    // ends the walk and B is never reached.
    for (auto it = start; it != stack.end(); ++it) {
        // `from` itself can't end the walk, though it can be the result when it is in `ours`.
        if (it != start && holds(unmanaged, *it)) {
            break;
        }
        if (holds(managed, *it) || holds(ours, *it)) {
            front = *it;
        }
    }
    return front;
}

void stackJustAbove(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows, xcb_window_t sibling)
{
    xcb_window_t below = sibling;
    for (const xcb_window_t window : windows) {
        // The values go in the order of their mask bits, sibling before stack mode, as the
        // protocol reads them.
        const std::uint32_t values[] = {below, XCB_STACK_MODE_ABOVE};
        // Checked, and its answer dropped unread: a sibling that went meanwhile is no error for Qt to log.
        xcb_discard_reply(connection,
                          xcb_configure_window_checked(connection, window,
                                                       XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)
                              .sequence);
        // Each window goes on the one before: a and b over s give s, a, b, where placing both just
        // above s would give s, b, a.
        below = window;
    }
}

} // namespace platform::xcb
