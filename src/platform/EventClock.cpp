#include "platform/EventClock.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Asks the server for its time on a connection of our own: a property appended to on a window of that
// connection, whose notice carries the server's time. Qt's connection is left alone, since its reader
// takes every event that arrives there. Nothing waits for the notice: a reading takes the answers that
// have come, asks again, and goes on from the latest answer by the local clock, counted from when its
// question was sent (the server stamped it no earlier), so a slow server makes the reading late, never
// early. One question at most is owed, so a server that stops reading never fills the socket and no
// write waits either.
class ServerClock final : public EventClock {
public:
    explicit ServerClock(xcb_connection_t* connection) : m_connection(connection)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Never mapped: nothing shows and nothing reaches it but its own property's notices.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // Asked at once, so the first reading has an answer to go on from.
        ask();
    }
    ~ServerClock() override { xcb_disconnect(m_connection); }
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    std::optional<quint32> now() override
    {
        if (xcb_connection_has_error(m_connection) != 0) {
            return std::nullopt;
        }
        // Reads only what has arrived: xcb's socket does not block.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && m_asked) {
                m_answered = Answer{reinterpret_cast<xcb_property_notify_event_t*>(event)->time, *m_asked};
                m_asked.reset();
            }
        }
        if (!m_asked) {
            ask();
        }
        if (!m_answered) {
            return std::nullopt;
        }
        // Rounded up: the server's stamp is cut to its millisecond, and a reading is never early.
        const auto since = std::chrono::ceil<std::chrono::milliseconds>(Steady::now() - m_answered->asked);
        return m_answered->time + quint32(since.count());
    }

private:
    using Steady = std::chrono::steady_clock;

    void ask()
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(m_connection);
        m_asked = Steady::now();
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    std::optional<Steady::time_point> m_asked;  // when the question owed was sent
    struct Answer {
        quint32 time;
        Steady::time_point asked;
    };
    std::optional<Answer> m_answered;  // the latest answer
};

class NoClock final : public EventClock {
public:
    std::optional<quint32> now() override { return std::nullopt; }
};

EventClock* s_installed = nullptr;

} // namespace

std::unique_ptr<EventClock> EventClock::server(const QString& display)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<ServerClock>(connection);
}

EventClock& EventClock::shared()
{
    if (s_installed) {
        return *s_installed;
    }
    static const std::unique_ptr<EventClock> x11 =
        QGuiApplication::platformName() == QLatin1String("xcb") ? server({}) : nullptr;
    static NoClock none;
    return x11 ? *x11 : none;
}

EventClock* EventClock::install(EventClock* clock) { return std::exchange(s_installed, clock); }

} // namespace platform
