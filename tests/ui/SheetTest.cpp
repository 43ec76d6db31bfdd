#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"
#include "ui/SheetLayer.h"
#include "ui/SheetWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

#include <ostream>
#include <tuple>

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

// A sheet's window stands clear of the app's other windows: the new-session form, 460 wide over a panel
// 416 wide between the conversation window and the rail, stood 22 over the one and 18 over the other.
// The rail cannot move: the form never covers it. Where the screen leaves no room clear of both, it stands
// over the conversation window; weighing every window by its area, it stood over the rail at 1366 and 1280
// wide, flush with the screen's top. It keeps 8 points inside the screen; with nothing beside it, it is centred.
TEST(SheetWindow, StandsClearOfTheRailAndWhereItCanOfTheAppsOtherWindows)
{
    const QSize form(460, 520);
    const auto scene = [](int width, int height) {
        // Qt geometry of the rail, the panel and the conversation window as the shell places them.
        const QRect rail(width - 58, height / 2 - 100, 54, 200);
        const QRect panel(rail.left() - 4 - 416, height / 2 - 90 - 100, 416, 436);
        const QRect conversation(panel.left() - 526, panel.top(), 526, 596);
        return std::tuple{QRect(0, 0, width, height), panel, conversation, rail};
    };
    const struct {
        int width;
        int height;
        bool roomBesideTheConversation;
    } screens[] = {{1920, 1080, true}, {1366, 768, false}, {1280, 720, false}};
    for (const auto& each : screens) {
        SCOPED_TRACE(each.width);
        const auto [screen, panel, conversation, rail] = scene(each.width, each.height);
        const QRect frame = SheetWindow::frameFor(form, panel, screen, {conversation}, {rail});
        SCOPED_TRACE(std::to_string(frame.x()) + "," + std::to_string(frame.y()));
        EXPECT_EQ(frame.size(), form);
        EXPECT_TRUE(screen.adjusted(8, 8, -8, -8).contains(frame));
        EXPECT_FALSE(frame.intersects(rail));
        EXPECT_EQ(frame.intersects(conversation), !each.roomBesideTheConversation);
        if (!each.roomBesideTheConversation) {
            // Weighed like the conversation window, the rail was covered instead.
            EXPECT_TRUE(SheetWindow::frameFor(form, panel, screen, {conversation, rail}).intersects(rail));
        }
    }
    {
        // Nothing in the way: centred on its window, as before.
        const auto [screen, panel, conversation, rail] = scene(1920, 1080);
        const QList<QRect> far{QRect(0, 0, 100, 100)};
        EXPECT_EQ(SheetWindow::frameFor(form, panel, screen, far, far), SheetWindow::frameFor(form, panel, screen));
    }

    // Through the window: another shown window beside the host is stood clear of.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget host;
    host.setGeometry(QRect(room.center() - QPoint(150, 100), QSize(300, 200)));
    QWidget beside(nullptr, Qt::Tool);
    beside.setGeometry(QRect(host.geometry().topRight() + QPoint(1, 0), QSize(60, 200)));
    auto* layer = new SheetLayer(&host);
    host.show();
    beside.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beside));
    QWidget* sheet = makeSheet({"fixed size", QSize(400, 260), false, QSize(400, 260)});
    layer->present(sheet);
    ASSERT_NE(layer->sheetWindow(), nullptr);
    EXPECT_FALSE(layer->sheetWindow()->geometry().intersects(beside.frameGeometry())) << layer->sheetWindow()->geometry().x();
    EXPECT_TRUE(room.contains(layer->sheetWindow()->geometry()));
}

// The sheets' one size rule: a sheet stands at the size it was designed at where its window has the room,
// and where the screen is short its window takes what the screen leaves and the sheet takes what its window
// leaves, its button in view and its middle giving way on whole rows. At 853 x 480, 910 x 512 and 960 x 540
// points (1280 x 720 and 1366 x 768 at 1.5, 1920 x 1080 at 2) a sheet of fixed size stood taller than its
// window, its bottom and buttons cut off. The window finds its screen through the shell's window system.
TEST(SheetWindow, ASizedSheetTakesAtMostWhatItsWindowLeaves)
{
    struct WindowSystemInUse {
        explicit WindowSystemInUse(const platform::WindowSystem& windows) { SheetWindow::setWindowSystem(&windows); }
        ~WindowSystemInUse() { SheetWindow::setWindowSystem(nullptr); }
    };
    const QSize screens[] = {{853, 480}, {910, 512}, {960, 540}, {1440, 900}};
    const QSize designs[] = {{460, 520}, {636, 666}, {636, 606}};
    for (const QSize screen : screens) {
        for (const QSize design : designs) {
            SCOPED_TRACE(std::to_string(design.height()) + " high on " + std::to_string(screen.width()) + "x"
                         + std::to_string(screen.height()));
            FakeWindowSystem windows{double(screen.width()), double(screen.height()), 0};
            const WindowSystemInUse inUse(windows);
            QWidget host;
            host.setGeometry(QRect(QPoint(screen.width() / 2 - 150, screen.height() / 2 - 100), QSize(300, 200)));
            auto* layer = new SheetLayer(&host);
            host.show();
            auto* sheet = new QWidget;
            auto* column = new QVBoxLayout(sheet);
            column->addWidget(new QLabel(QStringLiteral("A sheet")));
            auto* rows = new QWidget;
            auto* list = new QVBoxLayout(rows);
            for (int row = 0; row < 30; ++row) {
                list->addWidget(new QLabel(QStringLiteral("Row %1").arg(row)));
            }
            auto* middle = new PanelScrollArea;
            middle->setContent(rows);
            column->addWidget(middle, 1);
            auto* done = new OverlayTextButton(QStringLiteral("Done"), [] {});
            column->addWidget(done, 0, Qt::AlignRight);
            SheetWindow::sizeSheet(*sheet, design);
            layer->present(sheet);
            SheetWindow* window = layer->sheetWindow();
            ASSERT_NE(window, nullptr);
            QCoreApplication::sendPostedEvents();
            const QRect room = QRect(QPoint(0, 0), screen).adjusted(8, 8, -8, -8);
            EXPECT_TRUE(room.contains(window->geometry()));
            EXPECT_EQ(window->size(), QSize(design.width(), std::min(design.height(), room.height())));
            EXPECT_EQ(sheet->geometry(), window->rect()) << "the sheet as tall as its window";
            EXPECT_TRUE(window->rect().contains(QRect(done->mapTo(window, QPoint(0, 0)), done->size()))) << "Done in view";
            EXPECT_EQ(Gallery::cutAtTheEdge(*middle).join(QStringLiteral(", ")).toStdString(), "");
        }
    }
}

// A pane over the app's own content is opaque, so that the text beneath does not run through its own: the
// overlay pane in a sheet, inside the window or in a window of its own, in a widget laid over the content,
// and a pane painted as over content. Over the desktop it stays translucent.
TEST(GlassSurface, IsOpaqueOverTheAppsContent)
{
    const auto paneAlpha = [](QWidget& surface) {
        const QImage image = Gallery::render(surface);
        return Gallery::at(image, QPointF(surface.width() / 2.0, surface.height() / 2.0)).alpha();
    };
    const int translucent = qRound(Theme::glass.material.alpha * 255);
    ASSERT_LT(translucent, 250);

    AgentOverlaySurface alone;
    alone.resize(300, 200);
    EXPECT_EQ(paneAlpha(alone), translucent) << "over the desktop";

    QWidget host;
    host.resize(526, 596);
    auto* layer = new SheetLayer(&host);
    host.show();
    auto* inLayer = new AgentOverlaySurface;
    inLayer->setFixedSize(300, 200);
    layer->present(inLayer);
    ASSERT_EQ(layer->sheetWindow(), nullptr);
    EXPECT_EQ(paneAlpha(*inLayer), 255) << "a sheet in the window";

    auto* inWindow = new AgentOverlaySurface;
    inWindow->setFixedSize(700, 500);
    layer->present(inWindow);
    ASSERT_NE(layer->sheetWindow(), nullptr);
    EXPECT_EQ(paneAlpha(*inWindow), 255) << "a sheet in a window of its own";

    QWidget floating;
    GlassSurface::standOverContent(floating);
    floating.resize(300, 200);
    auto* laidOver = new AgentOverlaySurface(&floating);
    laidOver->resize(300, 200);
    EXPECT_EQ(paneAlpha(*laidOver), 255) << "inside a widget laid over the app's content";

    QImage card(QSize(200, 100), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    {
        QPainter painter(&card);
        GlassSurface::paint(painter, QRectF(20, 20, 160, 60), 12, GlassSurface::Over::content);
    }
    EXPECT_EQ(card.pixelColor(100, 50).alpha(), 255) << "a confirmation";
}
