/*
 * Runs the whole AppDelegate against a fake window system and a manual clock, to check that hover
 * decisions reach the notch, rail, panel and conversation window at the right millisecond. The
 * fixture launches the delegate, and its helpers move the pointer, advance the clock and deliver
 * hover ticks by hand while the delegate says it is ticking. Tracking has to be started on the
 * notch before any tick arrives. Tests then read the window state, the model and the key window,
 * often once just before a deadline and once on it. Changes to the model may need a zero-length
 * clock advance before they show.
 */
#include "app/AppDelegate.h"
#include "conversation/HerdrOutputView.h"
#include "pages/MachinesPage.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/SkelbruneModel.h"
#include "settings/SkelbruneSetting.h"
#include "support/FakeWindowSystem.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"

#include <QApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

class EdgeShell : public testing::Test {
protected:
    EdgeShell()
    {
        // Defaults are registered before launch, so the delegate finds a value for its settings
        // from its first read on.
        SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
        delegate.applicationDidFinishLaunching();
    }

    // Lets `ms` pass one millisecond at a time, ticking while the hover timer runs, as it would.
    void pass(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            clock.advance(1ms);
            // Asked anew each millisecond, because a tick may stop the ticking. From then on only
            // the clock moves, until something starts the tracking again.
            if (delegate.isHoverTicking()) {
                delegate.updateEdgeHover(windows.pointerLocation(), clock.now());
            }
        }
    }

    // The pointer enters the notch (its tracking area starts the tick) and rests there until the rail is out.
    void revealRail()
    {
        windows.setPointer(centre(delegate.notch()->frame()));
        delegate.startHoverTracking();
        // This tick at the moment of entry starts the 60 ms wait. Without it the first tick would
        // come 1 ms later and pass(60) would end one short.
        delegate.updateEdgeHover(windows.pointerLocation(), clock.now());
        pass(60);
        // A failed ASSERT leaves only this helper, and the calling test runs on, so the failure
        // may be followed by others that merely result from it.
        ASSERT_TRUE(delegate.railRevealed());
        moveTo(centre(delegate.rail()->frame()));
        // Outlasts the 240 ms after which the notch leaves, so callers start with the reveal
        // finished and the pointer resting on the rail.
        pass(300);
    }

    // Moves the pointer; the running tick sees it at once.
    void moveTo(QPointF at)
    {
        windows.setPointer(at);
        // No time passes here. A departure is thus stamped with the present instant, and a
        // following pass(300) ends exactly when the rail's wait does.
        if (delegate.isHoverTicking()) {
            delegate.updateEdgeHover(at, clock.now());
        }
    }

    void awayFor(int ms)
    {
        moveTo(far);
        pass(ms);
    }

    const QPointF far{100, 100};
    ManualClock clock;
    FakeWindowSystem windows{1440, 900, 25};
    // Declared after the clock and the windows, since members are built in this order and
    // destroyed in reverse: the delegate holds on to the window system and must go before it.
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--hover")}, windows, QuietServices::make()};
};

TEST_F(EdgeShell, RestingOnTheNotchRevealsTheRail)
{
    EXPECT_FALSE(delegate.isHoverTicking());
    windows.setPointer(centre(delegate.notch()->frame()));
    delegate.startHoverTracking();
    delegate.updateEdgeHover(windows.pointerLocation(), clock.now());
    pass(59);
    EXPECT_FALSE(delegate.railRevealed()) << "59 ms on the notch";
    pass(1);
    EXPECT_TRUE(delegate.railRevealed());
    // The window itself is out and takes the mouse within the same tick. Only the model lags
    // behind, until the zero-length advance below runs what is already due.
    EXPECT_TRUE(delegate.rail()->isOnScreen());
    EXPECT_FALSE(delegate.rail()->ignoresMouseEvents());
    EXPECT_FALSE(delegate.model().railExpanded()) << "the views hear of it on the next turn of the event loop";
    clock.advance(0ms);
    EXPECT_TRUE(delegate.model().railExpanded());
    EXPECT_TRUE(delegate.model().notchAway());
    pass(239);
    EXPECT_TRUE(delegate.notch()->isOnScreen()) << "the notch leaves 0.24 s after the rail came out";
    pass(1);
    EXPECT_FALSE(delegate.notch()->isOnScreen());
}

TEST_F(EdgeShell, CrossingTheNotchQuicklyRevealsNothing)
{
    windows.setPointer(centre(delegate.notch()->frame()));
    delegate.startHoverTracking();
    delegate.updateEdgeHover(windows.pointerLocation(), clock.now());
    pass(50);
    // The tick made by moveTo() already stops the tracking, at 50 ms. The millisecond that follows
    // passes without a tick.
    awayFor(1);
    EXPECT_FALSE(delegate.railRevealed());
    EXPECT_FALSE(delegate.isHoverTicking()) << "the tick stops with the rail in and the pointer off the notch";
    pass(100);
    // A new approach starts its own 0.06 seconds.
    windows.setPointer(centre(delegate.notch()->frame()));
    // The earlier stop ended the ticking, so entering the notch has to start it again. Setting the
    // pointer alone would bring no tick.
    delegate.startHoverTracking();
    delegate.updateEdgeHover(windows.pointerLocation(), clock.now());
    pass(59);
    EXPECT_FALSE(delegate.railRevealed());
    pass(1);
    EXPECT_TRUE(delegate.railRevealed());
}

TEST_F(EdgeShell, RailGoesBackThreeTenthsAfterThePointerLeft)
{
    revealRail();
    awayFor(200);
    moveTo(centre(delegate.rail()->frame()));
    pass(10);
    // The second departure is stamped when moveTo() ticks, so 299 ms later the rail is still out
    // and the next millisecond takes it in. The 200 ms of the first departure are not added.
    awayFor(299);
    EXPECT_TRUE(delegate.railRevealed()) << "coming back within 0.3 s starts the departure afresh";
    pass(1);
    EXPECT_FALSE(delegate.railRevealed());
    EXPECT_TRUE(delegate.notch()->isOnScreen());
    // Clicks pass through the rail from the moment it starts to go, although its window stays on
    // the screen for the animation.
    EXPECT_TRUE(delegate.rail()->ignoresMouseEvents());
    // On the way in railExpanded changes at once, unlike on the way out, while notchAway still
    // waits for the next turn.
    EXPECT_FALSE(delegate.model().railExpanded());
    clock.advance(0ms);
    EXPECT_FALSE(delegate.model().notchAway());
    EXPECT_TRUE(delegate.rail()->isOnScreen()) << "the rail stays 0.14 s for its animation";
    pass(1);
    EXPECT_FALSE(delegate.isHoverTicking()) << "the next tick finds the rail in and the pointer away, and stops";
    // One millisecond went by in pass(1) above, so this reaches 139 ms after the rail went in, and
    // the next advance reaches the full 140.
    clock.advance(138ms);
    EXPECT_TRUE(delegate.rail()->isOnScreen());
    clock.advance(1ms);
    EXPECT_FALSE(delegate.rail()->isOnScreen());
}

TEST_F(EdgeShell, EdgeMarginsAroundRailAndPanel)
{
    revealRail();
    delegate.scheduleHoverPreview(PanelTab::agents);
    pass(90);
    ASSERT_TRUE(delegate.model().isPanelVisible());
    ASSERT_TRUE(delegate.panelOpenedByHover());
    // Lets the panel's 160 ms slide end, so the frame read below is its resting place. Read
    // earlier, it could be off to the right and shift the panel cases.
    pass(200);
    const QRectF rail = delegate.rail()->frame();
    const QRectF panel = delegate.panel()->frame();
    // The frame's y is its lower edge, so y + height is the top and one less lies just inside it.
    // At that height the first two cases test the rail's margin alone.
    const double railTop = rail.y() + rail.height() - 1;  // above the panel's grown frame
    const double panelMiddle = panel.y() + panel.height() / 2;
    const struct {
        const char* where;
        QPointF at;
        bool stays;
    } cases[] = {
        {"5 left of the rail", {rail.x() - 5, railTop}, true},
        {"7 left of the rail", {rail.x() - 7, railTop}, false},
        {"7 above the rail", {rail.x() + 10, rail.y() + rail.height() + 7}, true},
        {"9 above the rail", {rail.x() + 10, rail.y() + rail.height() + 9}, false},
        {"11 left of the panel", {panel.x() - 11, panelMiddle}, true},
        {"13 left of the panel", {panel.x() - 13, panelMiddle}, false},
        {"7 below the panel", {panel.x() + 50, panel.y() - 7}, true},
        {"9 below the panel", {panel.x() + 50, panel.y() - 9}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        moveTo(c.at);
        pass(400);
        EXPECT_EQ(delegate.railRevealed(), c.stays);
        // A case that stays leaves rail and panel out for the next one. A case that goes has
        // closed both, so they are brought back here: 90 ms for the hover to open the panel and
        // 200 for it to settle.
        if (!c.stays) {
            EXPECT_FALSE(delegate.model().isPanelVisible()) << "a panel opened by hover closes with the rail";
            revealRail();
            delegate.scheduleHoverPreview(PanelTab::agents);
            pass(290);
            ASSERT_TRUE(delegate.panelOpenedByHover());
        }
    }
}

TEST_F(EdgeShell, WhatHoldsTheRail)
{
    revealRail();

    // An open menu holds the rail; after it closes the rail waits a fresh 0.3 seconds.
    delegate.menuOpened();
    awayFor(1000);
    EXPECT_TRUE(delegate.railRevealed());
    delegate.scheduleHoverPreview(PanelTab::agents);
    // More than twice the 90 ms a button hover needs, so the open menu and not the delay keeps the
    // panel shut.
    pass(200);
    EXPECT_FALSE(delegate.model().isPanelVisible()) << "a rail-button hover opens nothing while a menu is open";
    delegate.menuClosed();
    // The pointer is already there. The call is made for its tick, which falls on the instant the
    // menu closed, so the 299 and 1 ms below add up to a full wait.
    moveTo(far);
    pass(299);
    EXPECT_TRUE(delegate.railRevealed());
    pass(1);
    EXPECT_FALSE(delegate.railRevealed());

    // The new-session form holds the rail.
    revealRail();
    delegate.model().setShowingNewSession(true);
    awayFor(1000);
    EXPECT_TRUE(delegate.railRevealed());
    // No tick comes between this and showPanel(), so the rail passes from one hold to the other
    // without a chance to go in.
    delegate.model().setShowingNewSession(false);

    // A panel opened by a click holds the rail however long the pointer is elsewhere.
    delegate.showPanel(PanelTab::agents);
    awayFor(2000);
    EXPECT_TRUE(delegate.railRevealed());
    EXPECT_TRUE(delegate.model().isPanelVisible());
}

TEST_F(EdgeShell, ClickingIntoAHoverOpenedPanelKeepsIt)
{
    revealRail();
    delegate.scheduleHoverPreview(PanelTab::agents);
    pass(90);
    ASSERT_TRUE(delegate.panelOpenedByHover());
    windows.setKeyWindow(delegate.panel());
    // Becoming the key window does not by itself clear the hover mark in this test: time is given
    // for a tick to notice it. After that the panel holds the rail as one opened by a click does.
    pass(16);
    EXPECT_FALSE(delegate.panelOpenedByHover());
    awayFor(1000);
    EXPECT_TRUE(delegate.railRevealed());
    EXPECT_TRUE(delegate.model().isPanelVisible());
}

TEST_F(EdgeShell, RailButtonHoverOpensThePanel)
{
    revealRail();
    delegate.scheduleHoverPreview(PanelTab::agents);
    pass(80);
    // Leaving the button is reported as no tab, which drops the pending preview. The further 100
    // ms pass the 90 ms mark, where it would have opened.
    delegate.scheduleHoverPreview(std::nullopt);
    pass(100);
    EXPECT_FALSE(delegate.model().isPanelVisible()) << "80 ms on the button and away opens nothing";

    // Another tab is selected first, so the check for agents below shows that the hover chose the
    // tab and not that it was selected already.
    delegate.model().setSelectedTab(PanelTab::notes);
    delegate.scheduleHoverPreview(PanelTab::agents);
    pass(89);
    EXPECT_FALSE(delegate.model().isPanelVisible());
    pass(1);
    EXPECT_TRUE(delegate.model().isPanelVisible());
    EXPECT_EQ(delegate.model().selectedTab(), PanelTab::agents);
    EXPECT_TRUE(delegate.panelOpenedByHover());
    EXPECT_EQ(windows.keyWindow(), nullptr) << "a hover preview does not take the keyboard";

    // While open, a button hover switches the tab at once and the panel takes its frame at once.
    delegate.scheduleHoverPreview(PanelTab::machines);
    // No clock advance lies between the call and these checks. The 90 ms wait applies to opening
    // the panel, not to switching the tab of an open one.
    EXPECT_EQ(delegate.model().selectedTab(), PanelTab::machines);
    EXPECT_EQ(delegate.panel()->frame().height(), 536);
}

TEST_F(EdgeShell, OpenOnHoverOff)
{
    SkelbrunePreferences::shared().setValue(QStringLiteral("settings.openOnHover"), false);
    revealRail();
    delegate.scheduleHoverPreview(PanelTab::agents);
    // Well past the 90 ms wait, so the setting is what keeps the panel closed. It governs only the
    // opening, as the last check shows.
    pass(200);
    EXPECT_FALSE(delegate.model().isPanelVisible());
    delegate.showPanel(PanelTab::agents);
    delegate.scheduleHoverPreview(PanelTab::settings);
    EXPECT_EQ(delegate.model().selectedTab(), PanelTab::settings) << "with the panel open the tab still switches at once";
}

TEST_F(EdgeShell, ShowPanelTogglesAndSwitchesTabs)
{
    delegate.showPanel(PanelTab::agents);
    EXPECT_TRUE(delegate.model().isPanelVisible());
    EXPECT_EQ(windows.keyWindow(), delegate.panel());
    clock.advance(160ms);
    delegate.showPanel(PanelTab::notes);
    EXPECT_TRUE(delegate.model().isPanelVisible());
    EXPECT_EQ(delegate.panel()->frame().height(), 476) << "the new frame is applied before the animation";
    clock.advance(160ms);
    // Asking for the tab already shown closes the panel, while another tab, as above, only
    // switches. Code that wants the panel open has to know that it is closed before calling this
    // with the same tab.
    delegate.showPanel(PanelTab::notes);
    EXPECT_FALSE(delegate.model().isPanelVisible());
    // The model says hidden at once, but the window needs its 100 ms fade before it leaves the
    // screen.
    clock.advance(100ms);
    EXPECT_FALSE(delegate.panel()->isOnScreen());
}

TEST_F(EdgeShell, PanelRevealAndFade)
{
    delegate.model().setSelectedTab(PanelTab::agents);
    delegate.revealPanel(false);
    // The slide starts 14 points right of the resting place and has not moved yet, so subtracting
    // 14 gives the frame expected after 160 ms.
    const QRectF target = delegate.panel()->frame().translated(-14, 0);
    EXPECT_EQ(delegate.panel()->alphaValue(), 0) << "starts transparent, 14 points to the right";
    clock.advance(160ms);
    EXPECT_EQ(delegate.panel()->frame(), target);
    EXPECT_EQ(delegate.panel()->alphaValue(), 1);

    // A hide followed within 0.1 s by a reveal leaves the panel on screen.
    delegate.hidePanel();
    clock.advance(50ms);
    delegate.revealPanel(false);
    // Goes past both deadlines: the hide's removal, due 50 ms from here, and the end of the new
    // reveal at 160. Had the reveal left the old removal pending, the panel would be off the
    // screen now.
    clock.advance(200ms);
    EXPECT_TRUE(delegate.panel()->isOnScreen());
    EXPECT_EQ(delegate.panel()->alphaValue(), 1);

    delegate.hidePanel();
    clock.advance(99ms);
    EXPECT_TRUE(delegate.panel()->isOnScreen());
    clock.advance(1ms);
    EXPECT_FALSE(delegate.panel()->isOnScreen());
}

TEST_F(EdgeShell, ReduceMotionHasNoDurations)
{
    windows.setReduceMotion(true);
    // revealRail() would not do here: its closing 300 ms would let the notch leave even with the
    // usual 240 ms delay. Done by hand, the zero-length advance shows that there is none.
    windows.setPointer(centre(delegate.notch()->frame()));
    delegate.startHoverTracking();
    delegate.updateEdgeHover(windows.pointerLocation(), clock.now());
    pass(60);
    ASSERT_TRUE(delegate.railRevealed());
    clock.advance(0ms);
    EXPECT_FALSE(delegate.notch()->isOnScreen());

    delegate.showPanel(PanelTab::agents);
    // Without a slide the frame is final from the start, so it is compared with itself after the
    // advance and not with a shifted one.
    const QRectF target = delegate.panel()->frame();
    clock.advance(0ms);
    EXPECT_EQ(delegate.panel()->frame(), target) << "no slide";
    EXPECT_EQ(delegate.panel()->alphaValue(), 1);
    delegate.hidePanel();
    clock.advance(0ms);
    EXPECT_FALSE(delegate.panel()->isOnScreen());

    // Only animations lose their length. The 60 ms on the notch and the 300 ms away are waits and
    // stay as they are.
    awayFor(300);
    ASSERT_FALSE(delegate.railRevealed());
    clock.advance(0ms);
    EXPECT_FALSE(delegate.rail()->isOnScreen());
    EXPECT_TRUE(delegate.notch()->isOnScreen());
}

TEST_F(EdgeShell, NewSessionFormKeepsThePanel)
{
    delegate.showPanel(PanelTab::agents);
    delegate.model().setShowingNewSession(true);
    // With the form open neither a direct hide nor a click outside closes the panel, which would
    // take the unfinished form out of sight.
    delegate.hidePanel();
    EXPECT_TRUE(delegate.model().isPanelVisible());
    delegate.dismissIfOutside(far);
    EXPECT_TRUE(delegate.model().isPanelVisible());
    // Takes the keyboard away first, so that finding it on the panel afterwards is the work of
    // toggleVisibility().
    windows.setKeyWindow(nullptr);
    delegate.toggleVisibility();
    EXPECT_TRUE(delegate.edgeEnabled()) << "the status item brings the panel to the front instead";
    EXPECT_EQ(windows.keyWindow(), delegate.panel());
}

TEST_F(EdgeShell, ClicksOutsideCloseThePanel)
{
    delegate.showPanel(PanelTab::agents);
    clock.advance(160ms);
    const QRectF panel = delegate.panel()->frame();
    const QRectF rail = delegate.rail()->frame();
    delegate.dismissIfOutside(centre(panel));
    delegate.dismissIfOutside(centre(rail));
    EXPECT_TRUE(delegate.model().isPanelVisible());

    HerdrAgent agent;
    agent.paneID = QStringLiteral("1");
    agent.provider = QStringLiteral("claude");
    delegate.openLiveAgent(agent, false);
    // The conversation window counts as inside, next to panel and rail. A click at its centre must
    // not close the panel it was opened from.
    delegate.dismissIfOutside(centre(delegate.liveAgentWindow()->frame()));
    EXPECT_TRUE(delegate.model().isPanelVisible());

    {
        QDialog modal;
        // Shown with show() and not exec(), which would run its own event loop and never reach the
        // next line. The enclosing block destroys the dialog, so it cannot hold back the
        // dismissals further down.
        modal.setModal(true);
        modal.show();
        delegate.dismissIfOutside(far);
        EXPECT_TRUE(delegate.model().isPanelVisible()) << "not while a modal window is open";
    }

    delegate.menuOpened();
    delegate.dismissIfOutside(far);
    EXPECT_TRUE(delegate.model().isPanelVisible()) << "not while a menu is open";
    delegate.menuClosed();

    delegate.dismissIfOutside(far);
    EXPECT_FALSE(delegate.model().isPanelVisible());
}

// The machine-removal question is a sheet inside the panel, not a window: a click elsewhere keeps both.
TEST_F(EdgeShell, ASheetInsideThePanelKeepsIt)
{
    delegate.showPanel(PanelTab::machines);
    clock.advance(160ms);
    MachinesPage* page = delegate.panel()->findChild<MachinesPage*>();
    ASSERT_NE(page, nullptr);
    page->askToRemove(HerdrMachine{QStringLiteral("m1"), QStringLiteral("Build box"), QStringLiteral("build"),
                                   QStringLiteral("main"), true});
    // Makes sure that the sheet is really up, since without it the panel would be expected to
    // close on the click below.
    ASSERT_NE(page->removalDialog(), nullptr);
    delegate.dismissIfOutside(far);
    EXPECT_TRUE(delegate.model().isPanelVisible()) << "not while the panel holds a sheet";
    EXPECT_NE(page->removalDialog(), nullptr);

    page->dismissRemoval();
    // The same point as before, now without the sheet, so the sheet alone had kept the panel.
    delegate.dismissIfOutside(far);
    EXPECT_FALSE(delegate.model().isPanelVisible());
}

// Without a global click monitor, losing the activation stands for a click in another application. Closing the
// conversation window that has the keyboard, by Escape or its close button, hands the keyboard to the panel and
// is no such click, wherever the pointer rests; the next loss of the activation is one. A window that closes
// while another application has the keyboard takes nothing from it. The panel was hidden by an Escape with the
// pointer resting outside the app's windows, and the keyboard went to no window of the app.
TEST_F(EdgeShell, ClosingTheConversationWindowIsNoClickOutside)
{
    delegate.showPanel(PanelTab::agents);
    clock.advance(160ms);
    HerdrAgent agent;
    agent.paneID = QStringLiteral("1");
    agent.provider = QStringLiteral("claude");
    // Found by its accessible name among the visible buttons, and looked up again on each call
    // because the window is opened anew for each case.
    const auto closeButton = [&]() -> QAbstractButton* {
        for (auto* button : delegate.liveAgentWindow()->findChildren<QAbstractButton*>()) {
            if (button->accessibleName() == QLatin1String("Close conversation") && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    };
    const struct {
        const char* name;
        bool escape;
        bool pointerOnTheWindow;
        bool keyboardElsewhere;
        bool locked = false;
    } closings[] = {
        {"Escape, the pointer far away", true, false, false},
        {"Escape, the pointer on the window", true, true, false},
        {"the close button", false, true, false},
        {"the close button, the pointer gone away since", false, false, false},
        {"closed while another application has the keyboard", false, false, true},
        {"closed as the session locks", false, true, false, true},
    };
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        delegate.openLiveAgent(agent, false);
        ASSERT_TRUE(delegate.model().isPanelVisible());
        UtilityPanel* window = delegate.liveAgentWindow();
        ASSERT_EQ(windows.keyWindow(), window);
        if (closing.keyboardElsewhere) {
            // Plays out a real switch to another application: no window of the app is key and the
            // activation is lost, which hides the panel. showPanel() then takes the keyboard, so
            // it has to be taken away once more.
            windows.setKeyWindow(nullptr);
            // Emitting the signal by hand runs the connected handlers directly, while Qt's own
            // application state stays as it is.
            emit qApp->applicationStateChanged(Qt::ApplicationInactive);
            ASSERT_FALSE(delegate.model().isPanelVisible());
            delegate.showPanel(PanelTab::agents);  // shown again without the keyboard, as by hover
            windows.setKeyWindow(nullptr);
        }
        windows.setPointer(closing.pointerOnTheWindow ? centre(window->frame()) : far);
        windows.setLocked(closing.locked);
        if (closing.escape) {
            QTest::keyClick(delegate.liveAgentView(), Qt::Key_Escape);
        } else {
            ASSERT_NE(closeButton(), nullptr);
            closeButton()->click();
        }
        ASSERT_FALSE(window->isOnScreen());
        // Checked apart from the rest, since no keyboard is handed over here. This is the last
        // row, so skipping the showPanel() at the end of the loop leaves no later case without its
        // panel.
        if (closing.locked) {
            EXPECT_NE(windows.keyWindow(), delegate.panel()) << "nothing takes the keyboard over a locked screen";
            windows.setLocked(false);
            continue;
        }
        EXPECT_EQ(windows.keyWindow(), closing.keyboardElsewhere ? nullptr : delegate.panel());
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        // If the closing gave the keyboard to the panel, this first loss is forgiven and the panel
        // stays. With the keyboard elsewhere nothing was handed over, so the same signal already
        // hides it.
        EXPECT_EQ(delegate.model().isPanelVisible(), !closing.keyboardElsewhere)
            << "the loss of the activation the closing brought is no click elsewhere";
        windows.setPointer(far);
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        EXPECT_FALSE(delegate.model().isPanelVisible()) << "the next one is";
        // The panel is hidden at this point, so the call shows it for the next case. On a panel
        // showing this tab it would do the opposite.
        delegate.showPanel(PanelTab::agents);
        clock.advance(160ms);
    }
}

TEST_F(EdgeShell, StatusItemAndHideForSwitchTheEdge)
{
    revealRail();
    delegate.showPanel(PanelTab::agents);
    // With the panel open and no form in it, the status item switches the edge off as a whole. The
    // windows leave without any clock advance, so no animation is waited for.
    delegate.toggleVisibility();
    EXPECT_FALSE(delegate.edgeEnabled());
    EXPECT_FALSE(delegate.railRevealed());
    EXPECT_FALSE(delegate.notch()->isOnScreen());
    EXPECT_FALSE(delegate.rail()->isOnScreen());
    EXPECT_FALSE(delegate.model().isPanelVisible());
    // Switching off leaves the timer to its next tick, which finds the edge disabled and ends the
    // ticking.
    pass(20);
    EXPECT_FALSE(delegate.isHoverTicking()) << "the next tick stops itself";
    delegate.toggleVisibility();
    EXPECT_TRUE(delegate.edgeEnabled());
    EXPECT_TRUE(delegate.notch()->isOnScreen());

    // hide(for:) with the edge already off leaves it off, and brings it back when the time is up.
    delegate.toggleVisibility();
    delegate.hide(2);
    EXPECT_FALSE(delegate.edgeEnabled());
    // hide() counts in seconds: 1999 ms is one short of hide(2), and the next millisecond brings
    // the edge back.
    clock.advance(1999ms);
    EXPECT_FALSE(delegate.edgeEnabled());
    clock.advance(1ms);
    EXPECT_TRUE(delegate.edgeEnabled());
    EXPECT_TRUE(delegate.notch()->isOnScreen());

    // Switched on by hand before the time is up: the timer finds the edge on and leaves it.
    delegate.hide(1);
    delegate.hide(3);  // a second call replaces the first timer
    // The first call would have ended here, at 1000 ms. The edge is still off, so only the second
    // timer is left, due at 3000.
    clock.advance(1000ms);
    EXPECT_FALSE(delegate.edgeEnabled());
    delegate.toggleVisibility();
    // Runs past that deadline. A timer that toggled the edge, and did not merely switch it on,
    // would have turned it off again.
    clock.advance(5000ms);
    EXPECT_TRUE(delegate.edgeEnabled());
}

// While the session is locked nothing of the edge comes out, shows or takes the keyboard, whichever way it is
// asked for; the end of "Hide for…" meanwhile switches the edge on without showing it. Unlocked, the edge is as
// it was left, and the pointer on the notch brings the rail out again.
TEST_F(EdgeShell, NothingComesOutWhileTheSessionIsLocked)
{
    HerdrAgent agent;
    agent.paneID = QStringLiteral("1");
    agent.provider = QStringLiteral("claude");
    // Taken before the lock and copied into the first path, which needs the notch's place while
    // the notch itself is not to be shown.
    const QRectF notch = delegate.notch()->frame();
    const struct {
        const char* path;
        std::function<void()> ask;
    } paths[] = {
        {"the pointer resting on the notch",
         [&] {
             windows.setPointer(centre(notch));
             delegate.startHoverTracking();
             pass(100);
         }},
        {"the double tap of Control", [&] { delegate.optionShortcut().fire(); }},
        {"the rail's lights, or a reopen", [&] { delegate.showPanel(PanelTab::agents); }},
        {"an agent's notification", [&] { delegate.openLiveAgent(agent, false); }},
        {"the end of Hide for…",
         [&] {
             // Kept as the last path, because the checks after the loop rest on its outcome: the
             // edge enabled, the notch still off the screen.
             delegate.hide(1);
             clock.advance(1000ms);
         }},
    };
    windows.setLocked(true);
    for (const auto& each : paths) {
        SCOPED_TRACE(each.path);
        each.ask();
        // Longer than the 60 ms on the notch, the 90 ms on a button and the 240 ms until the notch
        // leaves, so something that came out late would be seen too.
        pass(400);
        EXPECT_FALSE(delegate.railRevealed());
        EXPECT_FALSE(delegate.rail()->isOnScreen());
        EXPECT_FALSE(delegate.model().isPanelVisible());
        EXPECT_FALSE(delegate.panel()->isOnScreen());
        // The window may never have been made, as opening it was refused, so the pointer is tested
        // before it is used.
        EXPECT_FALSE(delegate.liveAgentWindow() && delegate.liveAgentWindow()->isOnScreen());
        EXPECT_EQ(windows.keyWindow(), nullptr);
        EXPECT_FALSE(delegate.isHoverTicking());
    }
    EXPECT_TRUE(delegate.edgeEnabled()) << "switched on at the end of Hide for…";
    EXPECT_FALSE(delegate.notch()->isOnScreen()) << "and shown only once unlocked";

    // Moved off the notch before unlocking, so the rail that comes out later is due to
    // revealRail() and not to a pointer left there by the first path.
    windows.setPointer(far);
    windows.setLocked(false);
    EXPECT_TRUE(delegate.notch()->isOnScreen());
    revealRail();
    EXPECT_TRUE(delegate.rail()->isOnScreen());
}

// A rail out as the session locks stays as it was, its tick stopped; unlocked, it goes once the pointer has left.
TEST_F(EdgeShell, ARailOutAsTheSessionLocksGoesOnceUnlockedAndLeft)
{
    revealRail();
    windows.setLocked(true);
    awayFor(1000);
    EXPECT_TRUE(delegate.railRevealed());
    EXPECT_FALSE(delegate.isHoverTicking());

    windows.setLocked(false);
    // Unlocking starts the tick again by itself. The pointer is far from the notch, so nothing
    // else would, and the rail would stay out.
    EXPECT_TRUE(delegate.isHoverTicking());
    awayFor(300);
    EXPECT_FALSE(delegate.railRevealed());
    // The 140 ms that the rail's window stays for its animation after the rail has gone in.
    clock.advance(140ms);
    EXPECT_FALSE(delegate.rail()->isOnScreen());
    EXPECT_TRUE(delegate.notch()->isOnScreen());
}
