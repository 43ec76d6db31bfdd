/*
 * Checks sprites drawn over a parent window by reading back the pixels a private X server shows.
 * The fixture connects to the server, makes the grey parent and puts the sprites over it; the
 * tests then set frames, show, play or hide them and read the parent. The same connection serves
 * all of this, and at the end its queue is searched for X errors.
 */
#include "platform/X11Sprites.h"

#include "support/PrivateDisplay.h"

#include <QColor>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// The default size of 4 by 3 is the one the pixel checks count on.
QImage filled(QColor color, QSize size = QSize(4, 3))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A plain window on the display's first screen, filled grey by the server, mapped.
struct Parent {
    explicit Parent(xcb_connection_t* connection) : connection(connection)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        const quint32 values[] = {0x808080};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 20, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(connection, window);
        // Requests wait in the connection's buffer until flushed, and nothing here asks for a
        // reply that would send them.
        xcb_flush(connection);
    }

    // The pixel at (x, y) as the screen shows it, sprites included.
    [[nodiscard]] QRgb pixel(int x, int y) const
    {
        // The server handles a connection's requests in order, so this read sees the effect of
        // those sent on it before. The mask ~0U asks for all planes.
        const std::unique_ptr<xcb_get_image_reply_t, XcbFree> reply(xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, qint16(x), qint16(y), 1, 1, ~0U),
            nullptr));
        // A failed read gives 0, which has no alpha and so equals none of the opaque colours
        // compared with it.
        if (!reply || xcb_get_image_data_length(reply.get()) < 4) {
            return 0;
        }
        const auto* data = xcb_get_image_data(reply.get());
        // The bytes come as blue, green, red, so the red part is data[2].
        return qRgb(data[2], data[1], data[0]);
    }

    xcb_connection_t* connection;
    quint32 window = 0;
};

// A private X server, a connection to it and a grey parent window with sprites over it. Every test ends
// with no X error on the connection.
class X11SpritesOnADisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_display.name().isEmpty()) {
            GTEST_SKIP() << "Xvfb is not installed or did not start";
        }
        connection = xcb_connect(m_display.name().toUtf8().constData(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        parent = std::make_unique<Parent>(connection);
        sprites = platform::X11Sprites::over(connection, parent->window);
        ASSERT_NE(sprites, nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is no connection to close.
        if (connection == nullptr) {
            return;
        }
        // The sprites go while their connection is still open, and before the queue is read, so
        // errors from their removal can be found too.
        sprites.reset();
        parent.reset();
        xcb_generic_event_t* event = nullptr;
        while ((event = xcb_poll_for_event(connection)) != nullptr) {
            // A response type of 0 marks an error; errors of unchecked requests arrive in the same
            // queue as events.
            EXPECT_NE(event->response_type, 0) << "no X error";
            std::free(event);
        }
        xcb_disconnect(connection);
    }

    static constexpr QRgb grey = qRgb(0x80, 0x80, 0x80);
    xcb_connection_t* connection = nullptr;
    std::unique_ptr<Parent> parent;
    std::unique_ptr<platform::X11Sprites> sprites;

private:
    // Destroyed with the fixture, after TearDown, so the server outlives the connection.
    PrivateDisplay m_display;
};

} // namespace

TEST_F(X11SpritesOnADisplay, ShowEachFrameInPlaceAndHideBackToTheParent)
{
    sprites->setSprites({QPoint(2, 2), QPoint(10, 10), QPoint(0, 0)},
                        {{filled(Qt::red), filled(Qt::blue)}, {filled(Qt::green), filled(Qt::white)}, {}});
    EXPECT_EQ(sprites->count(), 2) << "a place without frames gets no sprite";
    EXPECT_EQ(parent->pixel(3, 3), grey) << "new sprites stay hidden";

    struct Case {
        int frame;
        QRgb first;
        QRgb second;
    };
    // Frame numbers wrap round the two frames: 2 shows frame 0 again, and -1 shows frame 1.
    for (const Case& c : {Case{0, qRgb(255, 0, 0), qRgb(0, 255, 0)}, Case{1, qRgb(0, 0, 255), qRgb(255, 255, 255)},
                          Case{2, qRgb(255, 0, 0), qRgb(0, 255, 0)}, Case{-1, qRgb(0, 0, 255), qRgb(255, 255, 255)}}) {
        sprites->show(c.frame);
        EXPECT_TRUE(sprites->isShown());
        EXPECT_EQ(parent->pixel(2, 2), c.first) << "frame " << c.frame;
        // A 4 by 3 sprite at (2, 2) covers x from 2 to 5 and y from 2 to 4, so (5, 4) is its last
        // pixel and (6, 2) is outside.
        EXPECT_EQ(parent->pixel(5, 4), c.first) << "frame " << c.frame << ", the sprite's last pixel";
        EXPECT_EQ(parent->pixel(6, 2), grey) << "frame " << c.frame << ", just right of the sprite";
        EXPECT_EQ(parent->pixel(10, 10), c.second) << "frame " << c.frame;
    }

    // The pointer over a sprite is in the parent: a sprite takes no enter, leave or motion from it.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The 0 after the event type makes the position absolute. The parent lies at the root's origin
    // without a border, so (3, 3) is the same point in both and is inside the first sprite.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, 3, 3, 0);
    const std::unique_ptr<xcb_query_pointer_reply_t, XcbFree> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, parent->window), nullptr));
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->win_x, 3);
    // The reply names the child of the parent that holds the pointer, so a sprite that took input
    // would appear here.
    EXPECT_EQ(pointer->child, XCB_WINDOW_NONE);

    sprites->hide();
    EXPECT_FALSE(sprites->isShown());
    EXPECT_EQ(parent->pixel(2, 2), grey);
    EXPECT_EQ(parent->pixel(10, 10), grey);

    sprites->show(0);
    sprites->setSprites({QPoint(0, 0)}, {{filled(Qt::blue, QSize(2, 2))}});
    EXPECT_FALSE(sprites->isShown()) << "new sprites replace the old ones, hidden";
    EXPECT_EQ(parent->pixel(2, 2), grey) << "the old sprites are gone";
    sprites->show(0);
    EXPECT_EQ(parent->pixel(1, 1), qRgb(0, 0, 255));

    sprites.reset();
    EXPECT_EQ(parent->pixel(1, 1), grey) << "gone with their owner";
}

TEST_F(X11SpritesOnADisplay, PlayStepsOnItsOwnUntilShownStillOrHidden)
{
    const QList<QRgb> colors = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    sprites->setSprites({QPoint(2, 2)}, {{filled(colors[0]), filled(colors[1]), filled(colors[2])}});

    sprites->play(4, std::chrono::milliseconds(5));
    EXPECT_TRUE(sprites->isShown());
    EXPECT_EQ(parent->pixel(2, 2), colors[1]) << "the first frame shows at once (4 wraps to 1)";
    // The thread steps it with no help from this one; each step it reaches is a frame of the sprite.
    QList<QRgb> seen;
    // Reads until all three colours have been seen; the bound ends the loop if the sprite stands
    // still.
    for (int reads = 0; reads < 100000 && seen.size() < 3; ++reads) {
        const QRgb now = parent->pixel(2, 2);
        ASSERT_TRUE(colors.contains(now)) << "read " << reads;
        if (!seen.contains(now)) {
            seen.append(now);
        }
    }
    EXPECT_EQ(seen.size(), 3) << "every frame came round";

    // Shown still, it stays on that frame: no step of the thread comes after.
    sprites->show(0);
    // Each read is a round trip to the server, which leaves time for a late step to show.
    for (int reads = 0; reads < 50; ++reads) {
        ASSERT_EQ(parent->pixel(2, 2), colors[0]) << "read " << reads;
    }
    EXPECT_EQ(sprites->frame(), 0);

    sprites->play(0, std::chrono::milliseconds(5));
    // Waits for the first step, so that hide() interrupts a sprite in motion.
    while (sprites->frame() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sprites->hide();
    const int reached = sprites->frame();
    EXPECT_GE(reached, 1);
    EXPECT_LE(reached, 2);
    for (int reads = 0; reads < 50; ++reads) {
        ASSERT_EQ(parent->pixel(2, 2), grey) << "hidden, and no step maps it again";
    }
    EXPECT_EQ(sprites->frame(), reached) << "the frame it stopped on stays";

    // Replaced or dropped while playing, the old sprites take no more steps (an X error would show it).
    sprites->play(0, std::chrono::milliseconds(1));
    sprites->setSprites({QPoint(0, 0)}, {{filled(Qt::white), filled(Qt::black)}});
    sprites->play(0, std::chrono::milliseconds(1));
    while (sprites->frame() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // TearDown then finds no sprites to drop, but still looks for errors left by the old ones.
    sprites.reset();
    for (int reads = 0; reads < 20; ++reads) {
        ASSERT_EQ(parent->pixel(0, 0), grey);
    }
}

TEST(X11Sprites, NoneWithoutAnXServer)
{
    EXPECT_EQ(platform::X11Sprites::over(nullptr, 1), nullptr);
}
