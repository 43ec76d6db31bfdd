#include "app/AppDelegate.h"
#include "app/EdgeGeometry.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/AgentSectionHeader.h"
#include "services/SkelbruneModel.h"
#include "settings/SkelbruneSetting.h"
#include "support/FakeWindowSystem.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"

#include <gtest/gtest.h>

#include <cmath>

using EdgeGeometry::EdgeContent;

namespace {

QString describe(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

HerdrAgent agent(int n, const QString& provider = QStringLiteral("claude"))
{
    HerdrAgent a;
    a.paneID = QStringLiteral("p%1").arg(n);
    a.session = QStringLiteral("main");
    a.title = QStringLiteral("Agent %1").arg(n);
    a.provider = provider;
    a.state = QStringLiteral("working");
    a.context = QStringLiteral("/work/api");
    return a;
}

QList<HerdrAgent> agents(int count)
{
    QList<HerdrAgent> list;
    for (int i = 0; i < count; ++i) {
        list << agent(i);
    }
    return list;
}

} // namespace

TEST(EdgeGeometry, RailAndNotchHeights)
{
    const struct {
        EdgeContent content;
        double collapsed;
        double notch;
    } cases[] = {
        {{0, 0, true, false}, 88, 56},
        {{0, 0, true, true}, 130, 73},
        {{3, 3, true, false}, 132, 69},
        {{6, 10, true, false}, 216, 137},
        {{6, 10, true, true}, 258, 154},
        {{6, 7, false, false}, 216, 56},
        {{1, 1, true, false}, 88, 35},
    };
    const QRectF screen(0, 0, 1440, 900);
    const QRectF visible(0, 0, 1440, 875);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content.railAgents << " rail agents, " << c.content.notchLights << " lights");
        EXPECT_EQ(EdgeGeometry::railCollapsedHeight(c.content), c.collapsed);
        const QRectF rail = EdgeGeometry::railFrame(1382, c.content, visible);
        EXPECT_EQ(rail.height(), c.collapsed + 112);
        EXPECT_EQ(rail.y() + rail.height(), 437.5 + c.collapsed / 2) << "top edge half the collapsed part above the middle";
        const QRectF notch = EdgeGeometry::notchFrame(c.content, screen, visible);
        EXPECT_EQ(notch, QRectF(1414, 437.5 - c.notch / 2, 26, c.notch)) << describe(notch).toStdString();
    }
}

TEST(EdgeGeometry, PanelFrames)
{
    const QRectF visible(0, 0, 1440, 1400);
    const QRectF rail(1382, 600, 54, 200);
    const struct {
        int tab;  // as stored
        int rows;
        double height;
    } cases[] = {
        {0, 0, 202}, {0, 1, 202}, {0, 3, 310}, {0, 8, 580}, {0, 9, 580}, {0, 20, 580},
        {2, 3, 406}, {4, 0, 496}, {5, 0, 476}, {6, 0, 536}, {1, 20, 406}, {3, 0, 406},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << ", rows " << c.rows);
        const QRectF frame = EdgeGeometry::panelFrame(panelTab(c.tab), c.rows, rail, visible);
        EXPECT_EQ(frame.width(), 416);
        EXPECT_EQ(frame.height(), c.height);
        EXPECT_EQ(frame.x(), 1382 - 416 - 4) << "right edge 4 points left of the rail";
        EXPECT_EQ(frame.y() + frame.height(), 700 + 90) << "top edge 90 points above the rail's middle";
    }
}

TEST(EdgeGeometry, PanelKeepsInsideSmallScreens)
{
    // Narrow: width limited to the visible frame less 16.
    const QRectF narrow(0, 0, 300, 875);
    QRectF frame = EdgeGeometry::panelFrame(PanelTab::agents, 0, QRectF(242, 300, 54, 200), narrow);
    EXPECT_EQ(frame.width(), 284);
    EXPECT_EQ(EdgeGeometry::selectorWidth(frame.width()), 268);
    EXPECT_EQ(frame.x(), 8);

    // Short: height limited to the visible frame less 16.
    const QRectF shortScreen(0, 0, 1440, 400);
    frame = EdgeGeometry::panelFrame(PanelTab::agents, 20, QRectF(1382, 100, 54, 200), shortScreen);
    EXPECT_EQ(frame.height(), 384);
    EXPECT_EQ(frame.y(), 8);

    // A rail near the top: the panel's top stays 8 points under the visible frame's top.
    frame = EdgeGeometry::panelFrame(PanelTab::notes, 0, QRectF(1382, 700, 54, 200), QRectF(0, 0, 1440, 875));
    EXPECT_EQ(frame.y() + frame.height(), 875 - 8);
}

TEST(EdgeGeometry, ConversationWindowBesidePanel)
{
    const QRectF visible(0, 0, 1440, 875);
    const QSizeF window = EdgeGeometry::agentWindowSize;
    // Right edge on the panel's left edge, top edges aligned.
    EXPECT_EQ(EdgeGeometry::agentWindowOrigin(window, QRectF(962, 300, 416, 202), visible), QPointF(436, 8));
    EXPECT_EQ(EdgeGeometry::agentWindowOrigin(window, QRectF(962, 280, 416, 580), visible), QPointF(436, 264));
    // A panel reaching above the visible frame: the window's top stays 8 points under the frame's top.
    EXPECT_EQ(EdgeGeometry::agentWindowOrigin(window, QRectF(962, 300, 416, 580), visible), QPointF(436, 271));
    // Too little room on the left: 8 points inside the visible frame, overlapping the panel.
    EXPECT_EQ(EdgeGeometry::agentWindowOrigin(window, QRectF(300, 280, 416, 580), visible), QPointF(8, 264));

    // Collapsing keeps the top edge.
    EXPECT_EQ(EdgeGeometry::agentWindowResized(QRectF(100, 300, 526, 596), true), QRectF(100, 580, 526, 316));
    EXPECT_EQ(EdgeGeometry::agentWindowResized(QRectF(100, 580, 526, 316), false), QRectF(100, 300, 526, 596));
}

TEST(EdgeGeometry, ConversionToQtCoordinates)
{
    // A primary screen of 1440 x 900 with a second screen above-left of it in Qt coordinates.
    const QRectF primary(0, 0, 1440, 900);
    EXPECT_EQ(platform::toQt(QRectF(1414, 422, 26, 56), primary), QRectF(1414, 422, 26, 56));
    EXPECT_EQ(platform::toQt(QRectF(0, 0, 100, 50), primary), QRectF(0, 850, 100, 50));
    EXPECT_EQ(platform::toQt(QRectF(-800, 900, 800, 600), primary), QRectF(-800, -600, 800, 600));
    const QRectF shifted(100, 200, 1440, 900);
    for (const QRectF& r : {QRectF(10, 20, 30, 40), QRectF(-500, 1000, 26, 56)}) {
        EXPECT_EQ(platform::fromQt(platform::toQt(r, shifted), shifted), r);
    }
    // The pointer on the top-right pixel lies inside a window in that corner.
    const QRectF corner(1414, 844, 26, 56);
    EXPECT_TRUE(corner.contains(platform::pointFromQt(QPointF(1439, 0), primary)));
}

class EdgeWindows : public testing::Test {
protected:
    EdgeWindows()
    {
        SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
        delegate.applicationDidFinishLaunching();
    }

    // The hub finds the agents; the model passes them on after its throttle.
    void showAgents(const QList<HerdrAgent>& list)
    {
        HubSources::setAgents(delegate.model().herdr(), list);
        clock.advance(SkelbruneModel::hubThrottle);
    }

    ManualClock clock;
    FakeWindowSystem windows{1440, 900, 25};
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--geometry")}, windows, QuietServices::make()};
};

TEST_F(EdgeWindows, LaunchPlacesRailPanelAndNotch)
{
    EXPECT_EQ(delegate.rail()->frame(), QRectF(1382, 437.5 + 44 - 200, 54, 200));
    EXPECT_EQ(delegate.notch()->frame(), QRectF(1414, 437.5 - 28, 26, 56));
    EXPECT_TRUE(delegate.notch()->isOnScreen());
    EXPECT_FALSE(delegate.rail()->isOnScreen());
    EXPECT_FALSE(delegate.panel()->isOnScreen());
    EXPECT_EQ(delegate.panel()->frame(), QRectF(1382 - 420, 381.5 + 90 - 202, 416, 202));
    EXPECT_EQ(delegate.model().selectorWidth(), 400);
}

TEST_F(EdgeWindows, AgentsResizeRailNotchAndPanel)
{
    showAgents(agents(3));
    EXPECT_EQ(delegate.rail()->frame().height(), 132 + 112);
    EXPECT_EQ(delegate.notch()->frame().height(), 69);
    EXPECT_EQ(delegate.panel()->frame().height(), 3 * 54 + 148);

    SkelbrunePreferences::shared().setValue(QStringLiteral("settings.notchLights"), false);
    delegate.resizeNotch();
    EXPECT_EQ(delegate.notch()->frame().height(), 56);

    showAgents(agents(10));
    EXPECT_EQ(delegate.rail()->frame().height(), 216 + 112);
    EXPECT_EQ(delegate.panel()->frame().height(), 580);

    // Two project groups add their two headers at a header's height, not a row's: the list is as tall as
    // what it holds.
    QList<HerdrAgent> grouped = agents(3);
    grouped[2].context = QStringLiteral("/work/web");
    showAgents(grouped);
    EXPECT_EQ(delegate.model().selectorRowCount(), 5);
    EXPECT_EQ(delegate.panel()->frame().height(), 3 * 54 + 2 * AgentSectionHeader::shownHeight() + 148);
}

TEST_F(EdgeWindows, ScreenChangePlacesWindowsAgain)
{
    const QRectF big(0, 0, 2560, 1440);
    windows.setScreens({FakeWindowSystem::screen(big, 30)});
    EXPECT_EQ(delegate.rail()->frame().x(), 2560 - 58);
    EXPECT_EQ(delegate.notch()->frame(), QRectF(2560 - 26, 705 - 28, 26, 56));
    EXPECT_EQ(delegate.panel()->frame().x(), 2560 - 58 - 420);

    // Without a screen nothing moves.
    const QRectF before = delegate.rail()->frame();
    windows.setScreens({});
    EXPECT_EQ(delegate.rail()->frame(), before);
}

TEST_F(EdgeWindows, ConversationWindowCollapsesKeepingItsTop)
{
    windows.setScreens({FakeWindowSystem::screen(QRectF(0, 0, 2560, 1440), 30)});
    delegate.openLiveAgent(agent(1), false);
    UtilityPanel* window = delegate.liveAgentWindow();
    ASSERT_NE(window, nullptr);
    const QRectF panel = delegate.panel()->frame();
    EXPECT_EQ(window->frame().x() + window->frame().width(), panel.x());
    EXPECT_EQ(window->frame().y() + window->frame().height(), panel.y() + panel.height());
    const double top = window->frame().y() + window->frame().height();
    delegate.resizeAgentWindow(true);
    EXPECT_EQ(window->frame().height(), 316);
    EXPECT_EQ(window->frame().y() + window->frame().height(), top);
    delegate.resizeAgentWindow(false);
    EXPECT_EQ(window->frame().height(), 596);
    EXPECT_EQ(window->frame().y() + window->frame().height(), top);
}

// Screens people have, in points: 1920 x 1080 at scale 2, 1366 x 768 and 1280 x 800 at scale 1.5 (one with
// a 32-point task bar), and one too narrow for the window beside the panel.
TEST_F(EdgeWindows, ConversationWindowStandsWhollyOnShortAndNarrowScreens)
{
    const struct {
        QRectF screen;
        double bar;
    } cases[] = {
        {{0, 0, 960, 540}, 0},
        {{0, 0, 1366 / 1.5, 768 / 1.5}, 32},
        {{0, 0, 1280 / 1.5, 800 / 1.5}, 0},
        {{0, 0, 720, 540}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.screen).toStdString());
        windows.setScreens({FakeWindowSystem::screen(c.screen, c.bar)});
        const QRectF room = windows.mainScreen()->visibleFrame.adjusted(8, 8, -8, -8);
        delegate.openLiveAgent(agent(1), false);
        UtilityPanel* window = delegate.liveAgentWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(room.contains(window->frame())) << describe(window->frame()).toStdString();
        // As tall as the screen allows, its top level with the panel's wherever the panel's top leaves room.
        EXPECT_EQ(window->frame().height(), std::min(596.0, room.height()));
        EXPECT_EQ(window->frame().width(), 526);

        const double top = window->frame().y() + window->frame().height();
        delegate.resizeAgentWindow(true);
        EXPECT_EQ(window->frame().height(), 316);
        EXPECT_EQ(window->frame().y() + window->frame().height(), top);
        delegate.resizeAgentWindow(false);
        EXPECT_TRUE(room.contains(window->frame())) << describe(window->frame()).toStdString();
        EXPECT_EQ(window->frame().height(), std::min(596.0, room.height()));
        window->orderOut();
    }

    // A screen change while the window is open fits it to the new screen.
    windows.setScreens({FakeWindowSystem::screen(QRectF(0, 0, 2560, 1440), 30)});
    delegate.openLiveAgent(agent(1), false);
    windows.setScreens({FakeWindowSystem::screen(QRectF(0, 0, 960, 540), 0)});
    EXPECT_TRUE(QRectF(8, 8, 944, 524).contains(delegate.liveAgentWindow()->frame()))
        << describe(delegate.liveAgentWindow()->frame()).toStdString();
}


// Screens of device pixels at their scales, as Qt shows them in logical pixels.
struct ScaledScreen {
    int width;
    int height;
    double scale;
    [[nodiscard]] QRectF logical() const { return {0, 0, width / scale, height / scale}; }
    // Where Qt reports the pointer on device pixel (x, y): the logical pixel it rounds to.
    [[nodiscard]] QPointF reported(int x, int y) const { return QPointF(qRound(x / scale), qRound(y / scale)); }
    [[nodiscard]] QList<platform::QtScreen> screens() const { return {{logical(), scale}}; }
};

constexpr ScaledScreen scaledScreens[] = {{1440, 900, 1}, {2880, 1800, 1.5}, {3840, 2160, 2}, {2560, 1600, 1.25}};

// A pointer pushed against the screen's right edge and slid along it at the notch's height, at every
// scale: each device pixel of the last column is over the notch, and the notch's window reaches past the
// edge, so rounded to device pixels it holds that column. At scale 2 the column came out past the screen,
// and at 1.5 the window, rounded by Qt, left it bare.
TEST(EdgeGeometry, TheScreensLastDevicePixelIsOnTheNotch)
{
    for (const ScaledScreen& s : scaledScreens) {
        SCOPED_TRACE(s.scale);
        const QRectF qtScreen = s.logical();
        const QRectF edge = platform::fromQt(qtScreen, qtScreen);
        const QRectF notch = EdgeGeometry::notchFrame({}, edge, edge);
        const QRectF placed = platform::placedFrame(platform::toQt(notch, qtScreen), s.screens());
        EXPECT_GE((placed.right() - qtScreen.right()) * s.scale, 1) << "a device pixel past the edge";
        EXPECT_EQ(placed.left(), platform::toQt(notch, qtScreen).left());
        const QRectF qtNotch = platform::toQt(notch, qtScreen);
        int rows = 0;
        for (int row = int(std::ceil(qtNotch.top() * s.scale)); row < int(qtNotch.bottom() * s.scale); ++row, ++rows) {
            const double y = s.reported(0, row).y();
            if (y >= qtNotch.bottom()) {
                continue;  // a row Qt rounds onto the notch's lower edge is below it at any column
            }
            const QPointF shown = platform::pointOnScreens(s.reported(s.width - 1, row), s.screens());
            ASSERT_TRUE(EdgeGeometry::contains(notch, platform::pointFromQt(shown, qtScreen))) << "device row " << row;
        }
        EXPECT_GT(rows, 50);
        // Inside the screen nothing moves; past every screen nothing is made up.
        EXPECT_EQ(platform::pointOnScreens(QPointF(100, 200), s.screens()), QPointF(100, 200));
        EXPECT_EQ(platform::pointOnScreens(QPointF(qtScreen.right() + 5, 10), s.screens()), QPointF(qtScreen.right() + 5, 10));
    }
    // A second screen to the right takes the column past the first one's edge as its own first one; a
    // window flush with the first screen's edge there is not widened (it would show on the second screen
    // and hold a pointer coming from it outside its own frame), while one flush with the outer edge is.
    const platform::QtScreen left{QRectF(0, 0, 1920, 1080)};
    const platform::QtScreen right{QRectF(1920, 0, 1920, 1080)};
    const platform::QtScreen lower{QRectF(1920, 1080, 1920, 1080)};
    EXPECT_EQ(platform::pointOnScreens(QPointF(1920, 500), {left, right}), QPointF(1920, 500));
    const struct {
        QRectF frame;
        QList<platform::QtScreen> screens;
        int width;
    } seams[] = {
        {QRectF(1894, 500, 26, 56), {left, right}, 26},
        {QRectF(1894, 500, 26, 56), {right, left}, 26},
        {QRectF(3814, 500, 26, 56), {left, right}, 27},
        {QRectF(1800, 500, 26, 56), {left, right}, 26},
        {QRectF(1894, 500, 26, 56), {left, lower}, 27},  // the screen beyond lies lower down, beside no part of it
    };
    for (const auto& seam : seams) {
        EXPECT_EQ(platform::placedFrame(seam.frame, seam.screens).width(), seam.width) << seam.frame.x();
    }
}

// The same slide through the shell at scale 2: resting on the last column opens the rail.
TEST_F(EdgeWindows, ThePointerOnTheScreensLastColumnOpensTheRail)
{
    const ScaledScreen s{3840, 2160, 2};
    const QRectF qtScreen = s.logical();
    windows.setScreens({FakeWindowSystem::screen(platform::fromQt(qtScreen, qtScreen))});
    const QRectF qtNotch = platform::toQt(delegate.notch()->frame(), qtScreen);
    const int row = int(qtNotch.center().y() * s.scale);
    const QPointF pointer = platform::pointFromQt(platform::pointOnScreens(s.reported(s.width - 1, row), s.screens()), qtScreen);
    const QDateTime start = platform::now();
    delegate.updateEdgeHover(pointer, start);
    delegate.updateEdgeHover(pointer, start.addMSecs(60));
    EXPECT_TRUE(delegate.railRevealed());
}
