#include "ui/SheetLayer.h"
#include "ui/SheetWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QPoint& point, std::ostream* out) { *out << "(" << point.x() << ", " << point.y() << ")"; }
inline void PrintTo(const QRect& box, std::ostream* out)
{
    *out << box.width() << "x" << box.height() << " at (" << box.x() << ", " << box.y() << ")";
}

namespace {

// A sheet as the views build them: a fixed width or size around a layout whose hint may be smaller, or no
// layout at all (no hint).
struct SheetShape {
    const char* name;
    QSize fixed;   // a zero side is not fixed
    bool layout;   // a short label in a layout, hinting at less than the fixed size
    QSize shown;   // the size the sheet is shown at
};

QWidget* makeSheet(const SheetShape& shape)
{
    auto* sheet = new QWidget;
    if (shape.layout) {
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(new QLabel(QStringLiteral("Name")));
    }
    if (shape.fixed.width() > 0) {
        sheet->setFixedWidth(shape.fixed.width());
    }
    if (shape.fixed.height() > 0) {
        sheet->setFixedHeight(shape.fixed.height());
    }
    return sheet;
}

QPoint centreOf(const QRect& box) { return box.topLeft() + QPoint(box.width() / 2, box.height() / 2); }

} // namespace

// A sheet stands centred on the window as it is shown, whatever its size hint says: a dialog 320 points
// wide whose layout hints at 200 used to stand 60 points right of the centre.
TEST(SheetLayer, CentresEachSheetAsItIsShown)
{
    const SheetShape shapes[] = {
        {"fixed width, narrower hint", QSize(320, 0), true, QSize(320, 0)},
        {"fixed size, narrower hint", QSize(320, 180), true, QSize(320, 180)},
        {"fixed size, no hint", QSize(300, 200), false, QSize(300, 200)},
    };
    for (const SheetShape& shape : shapes) {
        QWidget host;
        host.resize(526, 596);
        auto* layer = new SheetLayer(&host);
        host.show();
        QWidget* sheet = makeSheet(shape);
        layer->present(sheet);
        ASSERT_EQ(layer->sheetWindow(), nullptr) << shape.name;
        EXPECT_EQ(sheet->width(), shape.shown.width()) << shape.name;
        if (shape.shown.height() > 0) {
            EXPECT_EQ(sheet->height(), shape.shown.height()) << shape.name;
        }
        EXPECT_EQ(centreOf(sheet->geometry()), centreOf(layer->rect())) << shape.name;

        // Grown once shown (a message appears): centred again at its new size.
        sheet->setFixedSize(360, 240);
        QCoreApplication::sendPostedEvents(layer, QEvent::LayoutRequest);
        EXPECT_EQ(centreOf(sheet->geometry()), centreOf(layer->rect())) << shape.name;
    }
}

// A sheet larger than its window opens in a window of its own, centred over that window and wholly on the
// screen, at the size it is shown at: a sheet of fixed size used to open with its corner at the window's
// centre, its controls past the screen's edge.
TEST(SheetWindow, OpensCentredOverItsWindowAndOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const SheetShape shapes[] = {
        {"fixed size, no hint", QSize(500, 400), false, QSize(500, 400)},
        {"fixed size, smaller hint", QSize(500, 400), true, QSize(500, 400)},
        {"fixed width, hinted height", QSize(500, 0), true, QSize(500, 0)},
    };
    const QRect hosts[] = {
        QRect(screen.center() - QPoint(150, 100), QSize(300, 200)),           // room all round
        QRect(screen.right() + 1 - 300, screen.center().y(), 300, 200),      // at the right edge
    };
    for (const SheetShape& shape : shapes) {
        for (const QRect& frame : hosts) {
            QWidget host;
            host.setGeometry(frame);
            auto* layer = new SheetLayer(&host);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            QWidget* sheet = makeSheet(shape);
            layer->present(sheet);
            SheetWindow* window = layer->sheetWindow();
            ASSERT_NE(window, nullptr) << shape.name;
            ASSERT_TRUE(window->isVisible());
            const QRect shown = window->geometry();
            EXPECT_EQ(shown.width(), shape.shown.width()) << shape.name;
            EXPECT_EQ(shown, SheetWindow::frameFor(shown.size(), host.geometry(), screen)) << shape.name;
            EXPECT_TRUE(screen.contains(shown)) << shape.name;

            // Grown once shown: centred again, still on the screen.
            sheet->setFixedSize(560, 420);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
            EXPECT_EQ(window->geometry(), SheetWindow::frameFor(QSize(560, 420), host.geometry(), screen)) << shape.name;
        }
    }
}
