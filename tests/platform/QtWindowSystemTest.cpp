#include "platform/QtWindowSystem.h"
#include "platform/WindowSystem.h"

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

// Two monitors of 1920 device pixels side by side, as Qt shows them at each scale: each keeps its device
// origin and scales only its size, so above scale 1 they stand apart. A window flush with the left one's right
// edge ends on its last device column, at the seam (device 1920) exactly: not a column into the right-hand
// monitor, where it showed and held a pointer coming from there off its frame. One flush with the outer edge
// reaches past it. A pointer on either side of the seam stays on its own monitor.
TEST(QtWindowSystem, AWindowAtAMonitorSeamEndsOnTheLeftMonitorsLastDeviceColumn)
{
    const struct {
        double scale;
        QRect atSeam;   // the notch (26 wide) placed flush with the seam
        QRect atOuter;  // and flush with the right-hand monitor's outer edge
    } cases[] = {
        {1, {1894, 500, 26, 56}, {3814, 500, 27, 56}},
        {1.25, {1509, 500, 27, 56}, {3430, 500, 27, 56}},  // 1510 + 26 would end on device 1921
        {1.5, {1254, 500, 26, 56}, {3174, 500, 27, 56}},
        {2, {934, 500, 26, 56}, {2854, 500, 27, 56}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const QSizeF size = QSizeF(1920, 1080) / c.scale;
        const platform::QtScreen left{QRectF(QPointF(0, 0), size), c.scale};
        const platform::QtScreen right{QRectF(QPointF(1920, 0), size), c.scale};
        const QRectF atSeam(left.geometry.right() - 26, 500, 26, 56);
        const QRectF atOuter(right.geometry.right() - 26, 500, 26, 56);
        for (const QList<platform::QtScreen>& screens : {QList{left, right}, QList{right, left}}) {
            const QRect placed = platform::placedFrame(atSeam, screens);
            EXPECT_EQ(placed, c.atSeam);
            // Where Qt puts it in device pixels: its corner and its size each scaled and rounded.
            EXPECT_EQ(qRound(placed.x() * c.scale) + qRound(placed.width() * c.scale), 1920);
            EXPECT_EQ(platform::placedFrame(atOuter, screens), c.atOuter);
        }
        // Alone, the left monitor's edge is an outer one.
        EXPECT_EQ(platform::placedFrame(atSeam, {left}), QRect(int(atSeam.x()), 500, 27, 56));

        // The pointer on the left monitor's last device column, and on the right one's first.
        const QPointF lastColumn(qRound(1919 / c.scale), 540 / c.scale);
        EXPECT_EQ(platform::pointOnScreens(lastColumn, {left, right}).x(), left.geometry.right() - 1);
        EXPECT_EQ(platform::pointOnScreens(QPointF(1920, 100), {left, right}), QPointF(1920, 100));
    }
    // A monitor beyond the edge but lower down, beside no part of the window: the edge is an outer one there.
    const platform::QtScreen left{QRectF(0, 0, 1280, 720), 1.5};
    const platform::QtScreen lower{QRectF(1920, 1080, 1280, 720), 1.5};
    EXPECT_EQ(platform::placedFrame(QRectF(1254, 500, 26, 56), {left, lower}).width(), 27);
}

} // namespace
