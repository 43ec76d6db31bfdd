#include "platform/EventClock.h"

#include "support/PrivateDisplay.h"

#include <QTest>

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

// The clock a card's drawing is timed by is the one key events are stamped with: a key pressed after a
// reading carries a stamp close to it (a reading may be late by as long as its question waited at the
// server, never early), and a reading after the key is not before its stamp.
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

    // The clock asked as it was made; a reading goes on from the answer once it has come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->now().has_value(); }, 60000));
    const std::optional<quint32> before = clock->now();
    FakeKeyboard keyboard(display.name());
    keyboard.tap(FakeKeyboard::letter);
    keyboard.sync();
    const auto press = next(connection, XCB_KEY_PRESS);
    ASSERT_NE(press, nullptr);
    const quint32 stamp = reinterpret_cast<xcb_key_press_event_t*>(press.get())->time;
    const std::optional<quint32> after = clock->now();
    ASSERT_TRUE(before && after);
    EXPECT_GT(platform::EventClock::elapsed(*before, stamp), -1000) << "another clock's time";
    EXPECT_LT(platform::EventClock::elapsed(*before, stamp), 60000) << "another clock's time";
    EXPECT_GE(platform::EventClock::elapsed(stamp, *after), 0);
    EXPECT_GE(platform::EventClock::elapsed(*before, *after), 0);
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

    // The clock's questions (property changes) read so far; only what the client has sent is read.
    int questions()
    {
        std::array<quint8, 4096> chunk{};
        for (ssize_t got = 0; (got = ::recv(m_client, chunk.data(), chunk.size(), MSG_DONTWAIT)) > 0;) {
            m_requests.insert(m_requests.end(), chunk.begin(), chunk.begin() + got);
        }
        // Each request: its opcode, a byte, and its length in words (the client's byte order, ours).
        while (m_requests.size() >= 4) {
            quint16 words = 0;
            std::memcpy(&words, &m_requests[2], 2);
            const std::size_t length = std::size_t(words) * 4;
            if (length == 0 || m_requests.size() < length) {
                break;
            }
            m_questions += m_requests[0] == XCB_CHANGE_PROPERTY ? 1 : 0;
            m_requests.erase(m_requests.begin(), m_requests.begin() + std::ptrdiff_t(length));
        }
        return m_questions;
    }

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

    std::vector<quint8> m_requests;  // read, not yet a whole request
    int m_questions = 0;
    int m_listener = -1;
    int m_client = -1;
    QString m_name;
    std::thread m_greeting;
};

} // namespace

// The clock is read on the main thread and never waits for the server: a reading takes the answers that
// have come and goes on from the latest by the local clock, none before the first. One question is owed at
// most, asked as the clock is made and again once answered, so a server that stops answering is asked no
// more (and a socket it stops reading never fills).
TEST(EventClock, AServerIsNeverWaitedFor)
{
    SilentServer server;
    ASSERT_FALSE(server.name().isEmpty());
    const std::unique_ptr<platform::EventClock> clock = platform::EventClock::server(server.name());
    ASSERT_NE(clock, nullptr);
    server.connected();
    const struct {
        const char* name;
        std::optional<quint32> answer;  // sent before the readings
        std::optional<quint32> after;   // what the readings go on from
        int questions;                  // asked once they are taken
    } steps[] = {
        {"not answered yet", std::nullopt, std::nullopt, 1},
        {"answered", 5000, 5000, 2},
        {"the next question not answered", std::nullopt, 5000, 2},
        {"answered again", 7000, 7000, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.answer) {
            server.notify(*step.answer);
        }
        for (int reading = 0; reading < 3; ++reading) {
            const std::optional<quint32> now = clock->now();
            ASSERT_EQ(now.has_value(), step.after.has_value());
            if (now) {
                EXPECT_GE(platform::EventClock::elapsed(*step.after, *now), 0);
                EXPECT_LT(platform::EventClock::elapsed(*step.after, *now), 60000) << "read on by the local clock";
            }
        }
        EXPECT_EQ(server.questions(), step.questions);
    }
}
