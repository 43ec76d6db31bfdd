#include "platform/EventClock.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace platform {

namespace {

// Asks the server for its time with a round trip of our own: a property appended to on a window of our
// own connection, whose notice carries the server's time. Qt's connection is left alone, since its reader
// takes every event that arrives there.
class ServerClock final : public EventClock {
public:
    ~ServerClock() override
    {
        if (m_connection) {
            xcb_disconnect(m_connection);
        }
    }

    std::optional<quint32> now() override
    {
        if (!open()) {
            return std::nullopt;
        }
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                return reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            }
        }
        return std::nullopt;  // the connection broke
    }

private:
    bool open()
    {
        if (m_connection) {
            return xcb_connection_has_error(m_connection) == 0;
        }
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return false;
        }
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection) != 0) {
            return false;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Never mapped: nothing shows and nothing reaches it but its own property's notices.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        return xcb_connection_has_error(m_connection) == 0;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
};

EventClock* s_installed = nullptr;

} // namespace

EventClock& EventClock::shared()
{
    if (s_installed) {
        return *s_installed;
    }
    static ServerClock server;
    return server;
}

EventClock* EventClock::install(EventClock* clock) { return std::exchange(s_installed, clock); }

} // namespace platform
