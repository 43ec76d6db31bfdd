#include "platform/EventClock.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Asks the server for its time with a round trip of our own: a property appended to on a window of our
// own connection, whose notice carries the server's time. Qt's connection is left alone, since its reader
// takes every event that arrives there.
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
    }
    ~ServerClock() override { xcb_disconnect(m_connection); }
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    std::optional<quint32> now() override
    {
        if (xcb_connection_has_error(m_connection) != 0) {
            return std::nullopt;
        }
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(m_connection);
        ++m_asked;
        // The server answers in order: the notice of this question is the last one owed. A question not
        // answered in time is still owed, and its late notice is not taken for a later one's.
        using Steady = std::chrono::steady_clock;
        const auto deadline = Steady::now() + kMostWait;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && --m_asked == 0) {
                    m_answered = Answer{reinterpret_cast<xcb_property_notify_event_t*>(event)->time, Steady::now()};
                    return m_answered->time;
                }
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
            if (xcb_connection_has_error(m_connection) != 0 || left.count() <= 0) {
                break;
            }
            pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&readable, 1, int(left.count()));
        }
        // Slow to answer: its time goes on from its last answer by the local clock.
        if (!m_answered || xcb_connection_has_error(m_connection) != 0) {
            return std::nullopt;
        }
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - m_answered->at);
        return m_answered->time + quint32(since.count());
    }

private:
    // The main thread asks: a server that does not answer holds it up no longer than this, well under a frame.
    static constexpr std::chrono::milliseconds kMostWait{4};

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    qint64 m_asked = 0;  // questions whose notice has not come yet
    struct Answer {
        quint32 time;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<Answer> m_answered;  // the last question answered in time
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
