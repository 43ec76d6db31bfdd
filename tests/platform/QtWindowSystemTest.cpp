#include "platform/QtWindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(QtWindowSystem, FramesOnHalfPixelsKeepTheirSize)
{
    const struct {
        QRectF frame;
        QRect pixels;
    } cases[] = {
        {{10, 20, 26, 69}, {10, 20, 26, 69}},
        {{10.5, 20.5, 26, 69}, {11, 21, 26, 69}},  // three lights: 69 high, not 70
        {{10.4, 20.6, 26.2, 68.8}, {10, 21, 27, 68}},
        {{-3.5, 0.25, 1, 1}, {-4, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QtWindowSystem::pixelRect(c.frame), c.pixels) << c.frame.x() << "," << c.frame.y();
    }

    // Through the window system, with edge coordinates turned over onto the screen.
    QtWindowSystem windows;
    QWidget window;
    windows.setFrame(window, QRectF(700.5, 265.5, 26, 69));
    EXPECT_EQ(window.geometry().size(), QSize(26, 69));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.geometry().bottom() + 1, screen.bottom() + 1 - 265) << "the bottom edge rounds with its half pixel";
}

} // namespace
