#include "platform/EventClock.h"

#include "support/PrivateDisplay.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The next event of `type` on `connection`, waiting for it; none when the connection breaks.
std::unique_ptr<xcb_generic_event_t, XcbFree> next(xcb_connection_t* connection, quint8 type)
{
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        std::unique_ptr<xcb_generic_event_t, XcbFree> owned(event);
        if ((event->response_type & 0x7f) == type) {
            return owned;
        }
    }
    return nullptr;
}

} // namespace

// The clock a card's drawing is timed by is the one key events are stamped with: a key pressed between
// two readings carries a stamp between them.
TEST(EventClock, ReadsTheServersTimeThatKeysAreStampedWith)
{
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    const std::unique_ptr<platform::EventClock> clock = platform::EventClock::server(display.name());
    ASSERT_NE(clock, nullptr);

    // A window of our own that has the keyboard.
    const QByteArray name = display.name().toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const quint32 events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    ASSERT_NE(next(connection, XCB_MAP_NOTIFY), nullptr);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection);

    const std::optional<quint32> before = clock->now();
    FakeKeyboard keyboard(display.name());
    keyboard.tap(FakeKeyboard::letter);
    keyboard.sync();
    const auto press = next(connection, XCB_KEY_PRESS);
    ASSERT_NE(press, nullptr);
    const quint32 stamp = reinterpret_cast<xcb_key_press_event_t*>(press.get())->time;
    const std::optional<quint32> after = clock->now();
    ASSERT_TRUE(before && after);
    EXPECT_GE(platform::EventClock::elapsed(*before, stamp), 0);
    EXPECT_GE(platform::EventClock::elapsed(stamp, *after), 0);
    EXPECT_GT(stamp, 0U);
    xcb_disconnect(connection);
}

TEST(EventClock, NoServerNoClock)
{
    EXPECT_EQ(platform::EventClock::server(QStringLiteral(":4095")), nullptr);
}

namespace {

// An X server on a display of its own that accepts one client and then answers only as the test does: no
// property change asked is answered but by `notify`, which sends the notice the server would, at once.
class SilentServer final {
public:
    SilentServer()
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int display = 4100; display < 4200 && m_name.isEmpty(); ++display) {
            // An abstract socket, where a client of ":N" looks first.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
                m_name = QStringLiteral(":%1").arg(display);
            }
        }
        ::listen(m_listener, 1);
        // The client's connecting waits for the server's greeting.
        m_greeting = std::thread([this] {
            m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (m_client >= 0) {
                greet();
            }
        });
    }
    ~SilentServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_greeting.joinable()) {
            m_greeting.join();
        }
        if (m_client >= 0) {
            ::close(m_client);
        }
        ::close(m_listener);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] const QString& name() const { return m_name; }

    // The client connected and was greeted.
    void connected() { m_greeting.join(); }

    // The notice of a property change, stamped `stamp`.
    void notify(quint32 stamp) const
    {
        std::array<quint8, 32> notice{};
        notice[0] = XCB_PROPERTY_NOTIFY;
        notice[2] = 1;  // after the first request, the clock's window
        std::memcpy(&notice[12], &stamp, 4);
        ASSERT_EQ(::send(m_client, notice.data(), notice.size(), MSG_NOSIGNAL), ssize_t(notice.size()));
    }

private:
    bool readAll(quint8* into, std::size_t size) const
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::recv(m_client, into + done, size - done, 0);
            if (got <= 0) {
                return false;
            }
            done += std::size_t(got);
        }
        return true;
    }

    // Reads the client's opening and accepts it: one screen, no formats, no depths.
    void greet() const
    {
        std::array<quint8, 12> opening{};
        if (!readAll(opening.data(), opening.size())) {
            return;
        }
        const auto padded = [](std::size_t n) { return (n + 3) / 4 * 4; };
        std::vector<quint8> authorization(padded(opening[6] | opening[7] << 8) + padded(opening[8] | opening[9] << 8));
        if (!readAll(authorization.data(), authorization.size())) {
            return;
        }
        std::vector<quint8> reply(8 + 76, 0);
        const auto put16 = [&](std::size_t at, quint16 value) { std::memcpy(&reply[at], &value, 2); };
        const auto put32 = [&](std::size_t at, quint32 value) { std::memcpy(&reply[at], &value, 4); };
        reply[0] = 1;           // success
        put16(2, 11);           // protocol 11.0
        put16(6, 76 / 4);       // what follows, in words
        put32(12, 0x00200000);  // resource ids: base
        put32(16, 0x001fffff);  // and mask
        put16(24, 4);           // the vendor's length
        put16(26, 0xffff);      // the longest request
        reply[28] = 1;          // screens
        reply[32] = 32;         // scanline unit
        reply[33] = 32;         // scanline pad
        reply[34] = 8;          // keycodes 8…255
        reply[35] = 255;
        std::memcpy(&reply[40], "fake", 4);
        put32(44, 0x100);       // the root window
        put16(64, 640);         // its size
        put16(66, 480);
        reply[82] = 24;         // the root's depth
        ::send(m_client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int m_listener = -1;
    int m_client = -1;
    QString m_name;
    std::thread m_greeting;
};

} // namespace

// The clock is read on the main thread: a server that stops answering holds it up no longer than a moment.
// Its time then goes on from its last answer by the local clock, or is none when it never answered, and a
// notice that comes late is not taken for the answer to a later question.
TEST(EventClock, AServerThatDoesNotAnswerIsNotWaitedFor)
{
    {
        SilentServer silent;
        ASSERT_FALSE(silent.name().isEmpty());
        const std::unique_ptr<platform::EventClock> clock = platform::EventClock::server(silent.name());
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->now(), std::nullopt);
        EXPECT_EQ(clock->now(), std::nullopt);
    }
    {
        SilentServer slow;
        ASSERT_FALSE(slow.name().isEmpty());
        const std::unique_ptr<platform::EventClock> clock = platform::EventClock::server(slow.name());
        ASSERT_NE(clock, nullptr);
        slow.connected();
        slow.notify(5000);
        ASSERT_EQ(clock->now(), 5000U);
        const std::optional<quint32> later = clock->now();  // not answered
        ASSERT_TRUE(later);
        EXPECT_GE(platform::EventClock::elapsed(5000, *later), 0);
        EXPECT_LT(platform::EventClock::elapsed(5000, *later), 60000) << "read on by the local clock";
        slow.notify(6000);  // the late answer of the question before
        slow.notify(7000);
        EXPECT_EQ(clock->now(), 7000U);
    }
}
