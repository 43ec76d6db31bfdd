#include "platform/X11WindowStates.h"

#include "platform/X11Stacking.h"
#include "platform/XcbReplies.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace platform {

namespace {

using xcb::appConnection;
using xcb::Owned;
using xcb::sendToRoot;

constexpr quint32 allDesktops = 0xFFFFFFFF;
constexpr quint32 sourceApplication = 1;
constexpr quint32 stateRemove = 0;
constexpr quint32 stateAdd = 1;
constexpr quint32 longestStateList = 64;
const char* const keptStates = "keptWindowStates";

std::vector<xcb_atom_t> stateAtoms(xcb_connection_t* connection, WindowStates states)
{
    const struct {
        WindowState state;
        const char* atom;
    } names[] = {{WindowState::above, "_NET_WM_STATE_ABOVE"},
                 {WindowState::sticky, "_NET_WM_STATE_STICKY"},
                 {WindowState::skipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
                 // KWin's Alt-Tab lists a window out of the task bar unless it is asked for this too.
                 {WindowState::skipTaskbar, "_KDE_NET_WM_STATE_SKIP_SWITCHER"},
                 {WindowState::skipPager, "_NET_WM_STATE_SKIP_PAGER"}};
    std::vector<xcb_atom_t> atoms;
    for (const auto& each : names) {
        if (states.testFlag(each.state)) {
            atoms.push_back(xcb::atom(connection, each.atom));
        }
    }
    return atoms;
}

// The window's own _NET_WM_STATE with `atoms` added or taken out, as a window manager reads it when it maps it.
void editStateProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                       const std::vector<xcb_atom_t>& atoms, StateChange change)
{
    const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, longestStateList), nullptr));
    std::vector<xcb_atom_t> kept;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* present = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        kept.assign(present, present + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const xcb_atom_t atom : atoms) {
        const auto found = std::find(kept.begin(), kept.end(), atom);
        if (change == StateChange::add && found == kept.end()) {
            kept.push_back(atom);
        } else if (change == StateChange::remove && found != kept.end()) {
            kept.erase(found);
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(kept.size()), kept.data());
}

// Whether the window manager manages `window`, mapped or not: it says so in the window's WM_STATE, which it
// takes away, or sets to Withdrawn, once it lets the window go.
bool managed(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t wmState = xcb::atom(connection, "WM_STATE");
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 1), nullptr));
    constexpr quint32 withdrawn = 0;
    return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4
        && *static_cast<const quint32*>(xcb_get_property_value(reply.get())) != withdrawn;
}

void write(QWidget& window, WindowStates states, StateChange change)
{
    xcb_connection_t* connection = appConnection();
    if (!connection || !states) {
        return;
    }
    writeStates(connection, static_cast<unsigned>(window.winId()), states, change);
}

WindowStates keptBy(const QWidget& window) { return WindowStates(window.property(keptStates).toUInt()); }

// Writes each keeping window's states before it maps, and asks again for a window's states as it or one
// transient for it is activated, and as one transient for it hides.
class StateKeeper final : public QObject {
public:
    using QObject::QObject;

    static void install()
    {
        static QPointer<StateKeeper> keeper;
        if (!keeper && qApp) {
            keeper = new StateKeeper(qApp);
            qApp->installEventFilter(keeper);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow()) {
            return false;
        }
        if (type == QEvent::Show) {
            // Sent before the window maps.
            write(*widget, keptBy(*widget), StateChange::add);
            return false;
        }
        if (type == QEvent::WindowActivate) {
            // Mutter takes a window, and the ones it is transient for, off their other workspaces as it
            // activates it: asked for again once it is the active window.
            restoreStates(*widget);
        }
        const QWindow* handle = widget->windowHandle();
        for (const QWindow* owner = handle ? handle->transientParent() : nullptr; owner; owner = owner->transientParent()) {
            for (QWidget* each : QApplication::topLevelWidgets()) {
                if (each->windowHandle() == owner) {
                    restoreStates(*each);
                }
            }
        }
        return false;
    }
};

// Above while it is the active window. A window the window manager shows again by itself (Mutter and Metacity
// mark a window on a workspace the user leaves as iconic, and Qt shows it anew as the user comes back) is above
// as it is active then: only the app's own showing opens it in front.
class ActiveAbove final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
            write(*window, WindowState::above,
                  !event->spontaneous() || window->isActiveWindow() ? StateChange::add : StateChange::remove);
            break;
        case QEvent::WindowActivate:
            write(*window, WindowState::above, StateChange::add);
            break;
        case QEvent::WindowDeactivate:
            write(*window, WindowState::above, StateChange::remove);
            break;
        default:
            break;
        }
        return false;
    }
};

// Every window of the app's that Qt has made: its menus and tooltips stand over nothing of another program's.
std::vector<xcb_window_t> appWindows()
{
    std::vector<xcb_window_t> windows;
    for (const QWindow* each : QGuiApplication::allWindows()) {
        if (each->handle()) {
            windows.push_back(static_cast<xcb_window_t>(each->winId()));
        }
    }
    return windows;
}

// Restacks the kept windows, no window manager's, over another top-level window that is mapped or raised above
// them, as the server says it is: no window manager keeps an unmanaged window above its own. Never over another
// program's unmanaged window that stands over them: a window stacked over a locker is followed once the
// locker is back on top, or gone.
class AboveLaterWindows final : public QAbstractNativeEventFilter {
public:
    static AboveLaterWindows* shared()
    {
        static AboveLaterWindows* watcher = [] {
            xcb_connection_t* connection = appConnection();
            if (!connection) {
                return static_cast<AboveLaterWindows*>(nullptr);
            }
            auto* made = new AboveLaterWindows(connection);
            qApp->installNativeEventFilter(made);
            return made;
        }();
        return watcher;
    }

    QList<QPointer<QWidget>> kept;

    // The kept windows shown, but `window`.
    [[nodiscard]] std::vector<xcb_window_t> shownBesides(xcb_window_t window) const
    {
        std::vector<xcb_window_t> shown;
        for (const QPointer<QWidget>& each : kept) {
            if (each && each->isVisible() && static_cast<xcb_window_t>(each->winId()) != window) {
                shown.push_back(static_cast<xcb_window_t>(each->winId()));
            }
        }
        return shown;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t window = XCB_NONE;
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (mapped->event != m_root) {
                return false;
            }
            if (mapped->override_redirect) {
                return m_ours;  // another application's menu or tooltip stands over it while it shows
            }
            window = mapped->window;
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configured->event != m_root || configured->window == m_root) {
                return false;
            }
            // A move or a resize leaves the window over the sibling it stood over: only a restack can have put
            // it over ours, so a window dragged about costs no look at the stacking at each step. An unmanaged
            // one's restack counts too: a locker raising itself over a window stacked over it.
            const auto known = m_over.constFind(configured->window);
            if (known != m_over.constEnd() && *known == configured->above_sibling) {
                return m_ours;
            }
            m_over.insert(configured->window, configured->above_sibling);
            window = configured->window;
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            // Requests to the window manager, sent to the root, reach the app through the root's news too: its
            // own for its windows, which Qt takes for messages to them and logs as unhandled.
            const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
            return m_ours && std::find(m_requests.begin(), m_requests.end(), request->type) != m_requests.end();
        }
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            // The three start alike: the window whose news it is, then the window gone. A window that leaves
            // (a locker) may have stood between the kept windows and a window stacked over them.
            const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (gone->event != m_root) {
                return false;
            }
            if ((event->response_type & 0x7f) != XCB_UNMAP_NOTIFY) {
                m_over.remove(gone->window);
            }
            settle(gone->window);
            return m_ours;
        }
        case XCB_CREATE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            // Qt never asked for its root window's children's news: it has none of it.
            return m_ours && reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->event == m_root;
        default:
            return false;
        }
        settle(window);
        return m_ours;
    }

private:
    explicit AboveLaterWindows(xcb_connection_t* connection) : m_connection(connection)
    {
        m_root = xcb::rootOf(connection);
        const Owned<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, m_root), nullptr));
        const quint32 mask = attributes ? attributes->your_event_mask : 0;
        m_ours = !(mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        // Those Qt handles (the keyboard offered, a window's state) it still has.
        for (const char* name : {"_NET_WM_DESKTOP", "_KDE_WM_CHANGE_STATE", "_NET_CLOSE_WINDOW", "_NET_MOVERESIZE_WINDOW",
                                 "_NET_WM_MOVERESIZE", "_NET_RESTACK_WINDOW", "_NET_REQUEST_FRAME_EXTENTS",
                                 "_NET_WM_FULLSCREEN_MONITORS"}) {
            m_requests.push_back(xcb::atom(connection, name));
        }
        const quint32 wanted = mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &wanted);
        xcb_flush(connection);
    }

    // Restacks the kept windows shown, in their order, just above the highest window the window manager manages
    // that stands over them, as the server has them now, and under any other program's unmanaged window that
    // stands over them (a locker, a menu). `cause` is the window whose news brought it.
    void settle(xcb_window_t cause)
    {
        const std::vector<xcb_window_t> shown = shownBesides(XCB_NONE);
        if (shown.empty() || std::find(shown.begin(), shown.end(), cause) != shown.end()) {
            return;  // nothing to keep, or a restack of our own
        }
        const std::vector<xcb_window_t> stack = xcb::rootStack(m_connection);
        std::vector<xcb_window_t> ours;  // bottom to top
        std::copy_if(stack.begin(), stack.end(), std::back_inserter(ours),
                     [&](xcb_window_t each) { return std::find(shown.begin(), shown.end(), each) != shown.end(); });
        if (ours.empty()) {
            return;
        }
        const xcb_window_t sibling = xcb::frontSibling(m_connection, stack, {}, appWindows(), ours.front());
        if (sibling == XCB_NONE) {
            return;  // no managed window over them
        }
        xcb::stackJustAbove(m_connection, ours, sibling);
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    // Whether the root window's children's news reach the app for this alone.
    bool m_ours = false;
    // The window manager's requests Qt has no use for.
    std::vector<xcb_atom_t> m_requests;
    // The sibling each top-level window stood over at its last configure.
    QHash<xcb_window_t, xcb_window_t> m_over;
};

// Just above the highest window the window manager manages, or the highest other kept window shown, under any
// other program's unmanaged window over those: a plain raise put it over every window, a screen locker's too.
// Returns the window it now stands just above, XCB_NONE at the bottom.
xcb_window_t comeToFront(xcb_connection_t* connection, QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    const AboveLaterWindows* watcher = AboveLaterWindows::shared();
    const std::vector<xcb_window_t> shown = watcher ? watcher->shownBesides(id) : std::vector<xcb_window_t>();
    const std::vector<xcb_window_t> stack = xcb::rootStack(connection);
    // From the lowest of the others shown, which stand where the stacking allows already, else from where it
    // stood as it last showed: the windows stacked since are over it, and any unmanaged one stays so.
    const auto lowest = std::find_first_of(stack.begin(), stack.end(), shown.begin(), shown.end());
    const xcb_window_t sibling = xcb::frontSibling(connection, stack, shown, appWindows(), lowest == stack.end() ? id : *lowest);
    if (sibling == XCB_NONE) {
        const auto at = std::find(stack.begin(), stack.end(), id);
        return at == stack.begin() || at == stack.end() ? XCB_NONE : *std::prev(at);  // where it stays
    }
    xcb::stackJustAbove(connection, {id}, sibling);
    xcb_flush(connection);
    return sibling;
}

// Whether a compositing manager draws the first screen, whose root the app's windows stand on.
bool composited(xcb_connection_t* connection)
{
    const Owned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, xcb::atom(connection, "_NET_WM_CM_S0")), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace

void keepAboveLaterWindows(QWidget& window)
{
    if (AboveLaterWindows* watcher = AboveLaterWindows::shared()) {
        watcher->kept.removeAll(nullptr);
        watcher->kept.append(&window);
    }
}

void writeStates(xcb_connection_t* connection, unsigned window, WindowStates states, StateChange change)
{
    const Owned<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes) {
        return;
    }
    const bool mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    const xcb_atom_t stateProperty = xcb::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t desktop = xcb::atom(connection, "_NET_WM_DESKTOP");
    const std::vector<xcb_atom_t> atoms = stateAtoms(connection, states);
    const bool sticky = states.testFlag(WindowState::sticky) && change == StateChange::add;
    if (!mapped) {
        editStateProperty(connection, window, stateProperty, atoms, change);
        if (sticky) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
        }
        // A window the window manager still manages while it is unmapped (on another workspace, or minimised)
        // keeps the states it holds for it, whatever the property says: it is asked as well. The property
        // serves a window on its way out, which the window manager reads afresh as it maps it again.
        if (!managed(connection, window)) {
            xcb_flush(connection);
            return;
        }
    }
    if (sticky) {
        sendToRoot(connection, window, desktop, {allDesktops, sourceApplication});
    }
    // Two states a message, as EWMH allows.
    const quint32 action = change == StateChange::add ? stateAdd : stateRemove;
    for (std::size_t i = 0; i < atoms.size(); i += 2) {
        sendToRoot(connection, window, stateProperty,
                   {action, atoms[i], i + 1 < atoms.size() ? atoms[i + 1] : 0U, sourceApplication});
    }
    xcb_flush(connection);
}

void keepStates(QWidget& window, WindowStates states)
{
    window.setProperty(keptStates, static_cast<unsigned>(states));
    StateKeeper::install();
    if (window.isVisible()) {
        restoreStates(window);
    }
}

void restoreStates(QWidget& window)
{
    if (window.isVisible()) {
        write(window, keptBy(window), StateChange::add);
    }
}

void raiseWithoutActivating(QWidget& window)
{
    xcb_connection_t* connection = appConnection();
    if (connection && window.windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
        comeToFront(connection, window);
        return;
    }
    if (!connection || !window.isVisible()) {
        window.raise();
        return;
    }
    constexpr quint32 sourcePager = 2;
    constexpr quint32 stackAbove = 0;
    sendToRoot(connection, static_cast<xcb_window_t>(window.winId()), xcb::atom(connection, "_NET_RESTACK_WINDOW"),
               {sourcePager, XCB_NONE, stackAbove});
    xcb_flush(connection);
}

void showInFront(QWidget& window)
{
    xcb_connection_t* connection = appConnection();
    if (!connection || window.isVisible()) {
        window.show();
        raiseWithoutActivating(window);
        return;
    }
    // In place before it maps: a click on it finds it there.
    const xcb_window_t below = comeToFront(connection, window);
    window.show();
    if (below == XCB_NONE || !composited(connection)) {
        return;
    }
    // KWin draws an unmanaged window that maps over every other one, a locker's too, until it sees it restacked:
    // it is restacked in place, by way of the bottom, in one go, which no other client and no input sees.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const quint32 bottom = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
    xcb::stackJustAbove(connection, {id}, below);
    xcb_flush(connection);
}

void aboveWhileActive(QWidget& window) { window.installEventFilter(new ActiveAbove(&window)); }

} // namespace platform
