/*
 * Steps EdgeHover through made-up time, one millisecond per tick, against fixed rectangles, so its
 * waits and margins are checked to the exact tick without real windows or timers. In each test a
 * Ticks helper passes pointer, time and scene to hover.tick() and carries out the returned Step.
 * It writes the outcome back into the hover and the scene, and the next tick reads both. States
 * that the pointer did not bring about are set by hand before the ticking starts.
 */
#include "app/EdgeHover.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Edge coordinates of a 1440 by 900 screen: the notch at the right edge, the rail beside it, the panel
// left of the rail, a conversation window left of the panel.
const QRectF notch(1414, 422, 26, 56);
// y grows upward here, while QRectF names its sides for a y that grows downward. rail.bottom() is
// 366 + 168 = 534, the rail's upper edge on the screen, and y() is a lower edge. Cases "above"
// therefore add to bottom(), and cases "below" subtract from y().
const QRectF rail(1380, 366, 54, 168);
const QRectF panel(960, 60, 416, 436);  // its top below the rail's, margins included
// Its right edge, 434 + 526 = 960, is the panel's left edge, so the pointer can cross from one to
// the other without a gap.
const QRectF live(434, 200, 526, 596);
const QPointF onNotch(1427, 450);
const QPointF onRail(1400, 450);
const QPointF onPanel(1100, 300);
const QPointF onLive(600, 500);
const QPointF far(100, 100);

using Step = EdgeHover::Step;

class Ticks {
public:
    // The pointer moves to `at` (a tick sees it at once), then rests there for `ms`, ticking every
    // millisecond; returns the last step that did something.
    Step pass(int ms, QPointF at)
    {
        Step last;
        // The first round ticks before time moves, so a call makes ms + 1 ticks. Consecutive calls
        // share an instant: pass(59) then pass(1) ends exactly 60 ms after the first tick.
        for (int i = 0; i <= ms; ++i) {
            if (i > 0) {
                now = now.addMSecs(1);
            }
            const Step step = hover.tick(at, now, scene);
            if (step != Step{}) {
                last = step;
            }
            // Applied before the next tick, which would otherwise judge a rail or panel that has
            // already gone. stopTicking is not acted on here: the loop goes on, and the step can
            // come back on later ticks.
            apply(step);
        }
        return last;
    }

    // The shell's side: what it does with a step, reported back.
    void apply(const Step& step)
    {
        if (step.revealRail) {
            hover.setRailRevealed(true);
        }
        if (step.closePreview) {
            hover.setLivePreview(false);
            scene.liveWindow.reset();
        }
        if (step.hidePanel) {
            hover.setPanelOpenedByHover(false);
            scene.panelVisible = false;
        }
        if (step.hideRail) {
            hover.setRailRevealed(false);
        }
    }

    EdgeHover hover;
    EdgeHover::Scene scene{notch, rail, panel, std::nullopt, false, false, false, false};
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
};

} // namespace

TEST(EdgeHover, RestingOnTheNotchRevealsTheRailAndPassingOverDoesNot)
{
    Ticks t;
    EXPECT_EQ(t.pass(59, onNotch), Step{});
    EXPECT_FALSE(t.hover.railRevealed());
    EXPECT_EQ(t.pass(1, onNotch), (Step{.revealRail = true}));
    EXPECT_TRUE(t.hover.railRevealed());

    Ticks quick;
    quick.pass(50, onNotch);
    EXPECT_EQ(quick.pass(1, far), (Step{.stopTicking = true})) << "off the notch with the rail in, ticking stops";
    // The approach begins at 51 ms, so 59 more end at 110 without a step and the rail comes out at
    // 111. Had the first 50 ms counted, it would have come out within this call.
    EXPECT_EQ(quick.pass(59, onNotch), Step{}) << "a new approach waits its own 60 ms";
    EXPECT_EQ(quick.pass(1, onNotch), (Step{.revealRail = true}));
}

TEST(EdgeHover, TheRailGoesBackThreeTenthsAfterThePointerLeft)
{
    Ticks t;
    t.hover.setRailRevealed(true);
    t.pass(200, far);
    t.pass(10, onRail);
    // The pointer leaves for the second time at 210 ms, so the rail is due at 510. Counted from
    // the first departure it would have gone at 300.
    EXPECT_EQ(t.pass(299, far), Step{}) << "coming back started the wait afresh";
    EXPECT_EQ(t.pass(1, far), (Step{.hideRail = true}));
    EXPECT_EQ(t.pass(1, far), (Step{.stopTicking = true}));
}

TEST(EdgeHover, MarginsAroundRailAndPanel)
{
    // Pairs such as 5 and 7 enclose a margin from both sides. The first two points lie at y = 533,
    // well over the panel's top at 60 + 436 = 496, so the rail's own margin decides them.
    const struct {
        const char* where;
        QPointF at;
        bool stays;
    } cases[] = {
        {"5 left of the rail", {rail.x() - 5, rail.bottom() - 1}, true},
        {"7 left of the rail", {rail.x() - 7, rail.bottom() - 1}, false},
        {"7 above the rail", {rail.x() + 10, rail.bottom() + 7}, true},
        {"9 above the rail", {rail.x() + 10, rail.bottom() + 9}, false},
        {"on the rail's top edge", {rail.x() + 10, rail.bottom()}, true},
        {"11 left of the panel", {panel.x() - 11, panel.center().y()}, true},
        {"13 left of the panel", {panel.x() - 13, panel.center().y()}, false},
        {"7 below the panel", {panel.x() + 50, panel.y() - 7}, true},
        {"9 below the panel", {panel.x() + 50, panel.y() - 9}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Ticks t;
        t.hover.setRailRevealed(true);
        t.scene.panelVisible = true;
        t.hover.setPanelOpenedByHover(true);
        // 400 ms is longer than the 300 ms wait, so a rail still out afterwards was held by the
        // point and not by the delay.
        t.pass(400, c.at);
        EXPECT_EQ(t.hover.railRevealed(), c.stays);
        EXPECT_EQ(t.scene.panelVisible, c.stays) << "a panel opened by hover goes with the rail";
    }
}

TEST(EdgeHover, WhatHoldsTheRail)
{
    const std::function<void(Ticks&)> holds[] = {
        [](Ticks& t) { t.hover.setMenuTracking(true); },
        [](Ticks& t) { t.scene.showingNewSession = true; },
        [](Ticks& t) { t.scene.panelVisible = true; },  // opened by a click
        [](Ticks& t) {
            t.scene.panelVisible = true;
            t.hover.setPanelOpenedByHover(true);
            t.scene.panelIsKey = true;  // clicked into
        },
        [](Ticks& t) { t.scene.liveWindow = live; },  // the pointer rests on the conversation
    };
    for (std::size_t i = 0; i < std::size(holds); ++i) {
        SCOPED_TRACE(i);
        Ticks t;
        t.hover.setRailRevealed(true);
        holds[i](t);
        t.pass(2000, t.scene.liveWindow ? onLive : far);
        EXPECT_TRUE(t.hover.railRevealed());
    }

    // After a menu closes the rail waits a fresh 0.3 seconds.
    Ticks t;
    t.hover.setRailRevealed(true);
    t.pass(100, far);
    t.hover.setMenuTracking(true);
    t.pass(1000, far);
    t.hover.setMenuTracking(false);
    // The first tick without the menu falls on the instant it closed, 1100 ms, and the rail goes
    // at 1400. The 100 ms spent away before the menu opened do not count.
    EXPECT_EQ(t.pass(299, far), Step{});
    EXPECT_EQ(t.pass(1, far), (Step{.hideRail = true}));
}

TEST(EdgeHover, APreviewGoesWhenThePointerLeavesItAndThePanel)
{
    Ticks t;
    t.hover.setRailRevealed(true);
    t.scene.panelVisible = true;
    t.hover.setPanelOpenedByHover(true);
    t.scene.liveWindow = live;
    t.hover.setLivePreview(true);
    t.pass(500, onLive);
    t.pass(500, onPanel);
    EXPECT_TRUE(t.hover.livePreview());
    EXPECT_EQ(t.pass(299, far), Step{});
    EXPECT_EQ(t.pass(1, far), (Step{.closePreview = true, .hidePanel = true, .hideRail = true}))
        << "the preview, the hover-opened panel and the rail leave together";

    // Clicked into, the preview is an ordinary conversation, and the panel stays with it.
    Ticks clicked;
    clicked.hover.setRailRevealed(true);
    clicked.scene.panelVisible = true;
    clicked.hover.setPanelOpenedByHover(true);
    clicked.scene.liveWindow = live;
    clicked.hover.setLivePreview(true);
    clicked.scene.liveWindowIsKey = true;
    // A single tick with the conversation window as key clears both marks. The panel then counts
    // like one opened by a click, which is why the rail outlasts the 1000 ms away.
    clicked.pass(1, onLive);
    EXPECT_FALSE(clicked.hover.livePreview());
    EXPECT_FALSE(clicked.hover.panelOpenedByHover());
    clicked.pass(1000, far);
    EXPECT_TRUE(clicked.hover.railRevealed());
}

TEST(EdgeHover, AnEdgeSwitchedOffOrWithoutANotchOnlyStopsTicking)
{
    Ticks off;
    off.hover.setEdgeEnabled(false);
    EXPECT_EQ(off.pass(100, onNotch), (Step{.stopTicking = true}));
    EXPECT_FALSE(off.hover.railRevealed());

    Ticks none;
    none.scene.notch.reset();
    EXPECT_EQ(none.pass(100, onNotch), (Step{.stopTicking = true}));
}
