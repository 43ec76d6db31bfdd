#include "platform/EventClock.h"

#include "support/PrivateDisplay.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>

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
