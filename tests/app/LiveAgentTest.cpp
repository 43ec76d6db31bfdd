/*
 * Drives a whole AppDelegate against a fake window system and a clock moved by hand, to check when
 * resting on an agent row opens a preview, when that preview closes or becomes a conversation, and
 * where its window stands. The fixture leaves the panel open on the agent list, the pointer in the
 * middle of the panel and no window key. From there the tests call the delegate's hover and open
 * methods, or move the mouse over real rows, and then advance the clock. Tests about the pointer
 * leaving a window also tick, since a tick hands the pointer's position to the delegate.
 */
#include "app/AppDelegate.h"
#include "conversation/ComposerField.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/HerdrAgentRow.h"
#include "rail/SkelbruneView.h"
#include "services/SkelbruneModel.h"
#include "settings/SkelbruneSetting.h"
#include "support/AgentRows.h"
#include "support/FakeWindowSystem.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The title is what the tests later look for in the conversation's text, to tell which agent it
// shows.
HerdrAgent titledAgent(const QString& pane, const QString& title)
{
    HerdrAgent a = AgentRows::pane("main", pane);
    a.title = title;
    return a; }

} // namespace

class LiveAgent : public testing::Test {
protected:
    LiveAgent()
    {
        SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
        delegate.applicationDidFinishLaunching();
        HubSources::setAgents(delegate.model().herdr(), {a, b});
        // A new agent list is followed by a wait of the hub's throttle, here and in the tests
        // below, before anything depends on the rows.
        clock.advance(SkelbruneModel::hubThrottle);
        // The rail is out and the agent list is open, as when the pointer reaches the rows.
        windows.setPointer(centre(delegate.notch()->frame()));
        delegate.startHoverTracking();
        tick();
        // The pointer is seen on the notch by one tick and found still there by a second one 60 ms
        // later; a single tick would show only an arrival.
        clock.advance(60ms);
        tick();
        delegate.showPanel(PanelTab::agents);
        // The panel has to be at rest when a test body starts: the slide test takes its frame
        // there as the resting place.
        clock.advance(200ms);
        // With no window key at the start, a null key window after a preview shows that the
        // preview did not take the keyboard.
        windows.setKeyWindow(nullptr);
        windows.setPointer(centre(delegate.panel()->frame()));
    }

    void tick() { delegate.updateEdgeHover(windows.pointerLocation(), clock.now()); }

    // Ticks after each millisecond instead of once after a long jump, so a limit is met on its
    // exact millisecond: pass(299) followed by pass(1) tells 299 ms from 300.
    void pass(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            clock.advance(1ms);
            tick();
        }
    }

    // All three parts are needed: the window is null before the first open, it still exists off
    // screen after a preview closes, and on screen it may hold a real conversation, for which
    // livePreview() is false.
    [[nodiscard]] bool previewShown() const
    {
        return delegate.liveAgentWindow() && delegate.liveAgentWindow()->isOnScreen() && delegate.livePreview();
    }

    const HerdrAgent a = titledAgent(QStringLiteral("1"), QStringLiteral("Alpha"));
    const HerdrAgent b = titledAgent(QStringLiteral("2"), QStringLiteral("Beta"));
    ManualClock clock;
    FakeWindowSystem windows{1920, 1080, 25};
    // Declared after the clock and the window system, so it is built once they exist and destroyed
    // before them.
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--live")}, windows, QuietServices::make()};
};

TEST_F(LiveAgent, RestingOnARowPreviews)
{
    delegate.hoverLiveAgent(a, true);
    clock.advance(50ms);
    delegate.hoverLiveAgent(a, false);
    // That makes 150 ms since the row was entered, well past the 60 ms a preview needs, so a wait
    // that leaving had not cancelled would show.
    clock.advance(100ms);
    EXPECT_EQ(delegate.liveAgentWindow(), nullptr) << "50 ms on a row and away: no preview";
    EXPECT_FALSE(delegate.selectedAgent().has_value());

    delegate.hoverLiveAgent(a, true);
    clock.advance(30ms);
    delegate.hoverLiveAgent(a, false);
    delegate.hoverLiveAgent(b, true);
    // Each row entered starts its own wait. The first row had 30 ms, so a wait carried over would
    // end 30 ms into the second row; instead nothing shows at 59 ms there, and the preview comes
    // at 60.
    clock.advance(59ms);
    EXPECT_EQ(delegate.liveAgentWindow(), nullptr);
    clock.advance(1ms);
    ASSERT_TRUE(previewShown());
    EXPECT_EQ(delegate.selectedAgent()->paneID, QStringLiteral("2")) << "only the second row is previewed";
    EXPECT_EQ(windows.keyWindow(), nullptr) << "a preview does not take the keyboard";
    EXPECT_TRUE(delegate.liveAgentView()->text().contains(QStringLiteral("Beta")));
    // A preview does move the hub's selection, as a real open does; what it leaves alone is the
    // record of agents seen.
    EXPECT_EQ(delegate.model().herdr().selectedID(), b.id());
    EXPECT_FALSE(delegate.model().herdr().seenAt().contains(b.id())) << "a preview marks nothing seen";
}

TEST_F(LiveAgent, PreviewClosesAfterThePointerLeavesIt)
{
    delegate.hoverLiveAgent(a, true);
    clock.advance(60ms);
    ASSERT_TRUE(previewShown());
    // Inside the preview it stays.
    windows.setPointer(centre(delegate.liveAgentWindow()->frame()));
    pass(1000);
    EXPECT_TRUE(previewShown());
    windows.setPointer({5, 5});
    // This tick is the first to find the pointer outside, and the 300 ms of grace count from it:
    // after 299 more the preview stands, after one more it is gone. Without this tick the count
    // would start a millisecond late.
    tick();
    pass(299);
    EXPECT_TRUE(previewShown());
    pass(1);
    EXPECT_FALSE(delegate.livePreview());
    EXPECT_FALSE(delegate.liveAgentWindow()->isOnScreen());
    EXPECT_TRUE(delegate.model().isPanelVisible()) << "a panel opened by a click stays";
}

TEST_F(LiveAgent, ClickingIntoAPreviewMakesItAConversation)
{
    delegate.hoverLiveAgent(a, true);
    clock.advance(60ms);
    // Once the window is key, this tick leaves it no longer a preview, so the 1000 ms outside that
    // follow, over three times the grace, do not close it.
    windows.setKeyWindow(delegate.liveAgentWindow());
    tick();
    EXPECT_FALSE(delegate.livePreview());
    windows.setPointer({5, 5});
    pass(1000);
    EXPECT_TRUE(delegate.liveAgentWindow()->isOnScreen());

    // While an open conversation is key, resting on other rows previews nothing.
    delegate.hoverLiveAgent(b, true);
    // The wait is over three times the 60 ms a preview needs, so it is the key conversation that
    // holds the preview back, not the time.
    clock.advance(200ms);
    EXPECT_EQ(delegate.selectedAgent()->paneID, QStringLiteral("1"));
}

TEST_F(LiveAgent, OpeningForRealReusesTheWindow)
{
    delegate.openLiveAgent(a, false);
    EXPECT_TRUE(delegate.model().herdr().seenAt().contains(a.id())) << "opening for real marks it seen";
    // Kept to compare after the second open: the same window must come back with the other agent's
    // text.
    UtilityPanel* window = delegate.liveAgentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(windows.keyWindow(), window);
    EXPECT_FALSE(delegate.livePreview());
    const QRectF panel = delegate.panel()->frame();
    // The conversation's right edge meets the panel's left edge, with no gap and no overlap.
    EXPECT_EQ(window->frame().x() + window->frame().width(), panel.x());

    delegate.openLiveAgent(b, false);
    EXPECT_EQ(delegate.liveAgentWindow(), window);
    EXPECT_TRUE(delegate.liveAgentView()->text().contains(QStringLiteral("Beta")));

    windows.setPointer({5, 5});
    pass(1000);
    EXPECT_TRUE(window->isOnScreen()) << "a real conversation closes only through its close action";
    EXPECT_TRUE(delegate.railRevealed());
}

// A conversation opened while the panel still slides in stands beside where the panel comes to rest, not
// where the slide has it that moment: nothing moves the window when the slide ends.
TEST_F(LiveAgent, AConversationOpenedWhileThePanelSlidesInStandsBesideItsRest)
{
    const QRectF rest = delegate.panel()->frame();
    const struct {
        const char* name;
        bool preview;
    } cases[] = {{"opened by a click", false}, {"previewed on hover", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves its conversation on screen and the second one needs a preview,
        // which a key conversation would prevent. On the first round there is no window yet.
        if (delegate.liveAgentWindow()) {
            delegate.liveAgentWindow()->orderOut();
        }
        delegate.hidePanel();
        clock.advance(1s);
        ASSERT_FALSE(delegate.panel()->isOnScreen());
        delegate.showPanel(PanelTab::agents);
        // Without this check the test could pass for nothing: with the panel already at rest, its
        // present place and its resting place are the same.
        ASSERT_NE(delegate.panel()->frame().x(), rest.x()) << "the panel is on its way in";
        if (c.preview) {
            delegate.hoverLiveAgent(a, true);
            clock.advance(60ms);
            ASSERT_TRUE(previewShown());
        } else {
            delegate.openLiveAgent(a, false);
        }
        UtilityPanel* window = delegate.liveAgentWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->frame().x() + window->frame().width(), rest.x());
        clock.advance(1s);
        EXPECT_EQ(delegate.panel()->frame(), rest);
        EXPECT_EQ(window->frame().x() + window->frame().width(), delegate.panel()->frame().x());
    }
}

TEST_F(LiveAgent, NoPreviewWhileThePanelIsHidden)
{
    delegate.hidePanel();
    delegate.hoverLiveAgent(a, true);
    // Longer than the 60 ms rest, and the window is still null: none was even created.
    clock.advance(100ms);
    EXPECT_EQ(delegate.liveAgentWindow(), nullptr);
}

TEST_F(LiveAgent, HidingThePanelClosesAPreview)
{
    delegate.hoverLiveAgent(a, true);
    clock.advance(60ms);
    ASSERT_TRUE(previewShown());
    // The clock does not move between this call and the checks, so the preview closes along with
    // the panel and gets no 300 ms of grace.
    delegate.hidePanel();
    EXPECT_FALSE(delegate.livePreview());
    EXPECT_FALSE(delegate.liveAgentWindow()->isOnScreen());
}

// The keyboard goes to the composer on every real open, the first after launch included, and also for an
// agent waiting for an answer, whose terminal excerpt comes before the composer.
TEST_F(LiveAgent, ARealOpenPutsTheCaretInTheComposer)
{
    HerdrAgent waiting = titledAgent(QStringLiteral("3"), QStringLiteral("Gamma"));
    waiting.state = QStringLiteral("blocked");
    waiting.terminalID = QStringLiteral("t3");
    HubSources::setAgents(delegate.model().herdr(), {a, b, waiting});
    clock.advance(SkelbruneModel::hubThrottle);
    // The waiting agent stands in the middle, so the caret is checked both on going to an agent
    // with an excerpt and on coming back from one.
    for (const HerdrAgent& agent : {a, waiting, b}) {
        SCOPED_TRACE(agent.title.toStdString());
        delegate.openLiveAgent(agent, false);
        HerdrOutputView* view = delegate.liveAgentView();
        ASSERT_NE(view, nullptr);
        // Asks the conversation's own window for its focus widget, which Qt answers whether or not
        // that window is the active one.
        QWidget* focused = view->window()->focusWidget();
        ASSERT_NE(focused, nullptr) << "typed text would be lost";
        EXPECT_EQ(focused, view->findChild<ComposerField*>()) << focused->metaObject()->className();
    }
}

// "Link conversation…" belongs to the conversation window: its dialog stands over that window (the window
// system keeps a dialog above the window it is transient for), never loose behind it.
TEST_F(LiveAgent, TheLinkDialogStandsOverTheConversationWindow)
{
    HerdrAgent linkable = titledAgent(QStringLiteral("4"), QStringLiteral("Delta"));
    linkable.terminalID = QStringLiteral("t4");  // a link belongs to one terminal of the pane
    HubSources::setAgents(delegate.model().herdr(), {a, b, linkable});
    clock.advance(SkelbruneModel::hubThrottle);
    delegate.openLiveAgent(linkable, false);
    (void)delegate.model().herdr().chooseConversation();
    QFileDialog* dialog = nullptr;
    // The dialog is looked up among the application's top-level widgets; the cast gives null for
    // other kinds, and the first match is kept.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        dialog = dialog ? dialog : qobject_cast<QFileDialog*>(window);
    }
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->windowHandle());
    // The transient parent is a property of the native window, so the two window handles are
    // compared, not the widgets.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), delegate.liveAgentWindow()->windowHandle());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->reject();
    // Lets the events of the closing dialog run while the delegate and its windows still exist.
    QCoreApplication::processEvents();
}

// A row that comes to stand under a pointer at rest is not hovered: when a reconnect lists the agents
// again, no preview opens by itself, whether no conversation is open or one is open but not key. Moving
// the pointer over the row previews it. Qt itself reports the pointer entering the row that appears.
TEST_F(LiveAgent, ARowAppearingUnderAPointerAtRestPreviewsNothing)
{
    auto* view = qobject_cast<SkelbruneView*>(delegate.panel()->content());
    ASSERT_NE(view, nullptr);
    HerdrClient& hub = delegate.model().herdr();
    const auto setAgents = [&](const QList<HerdrAgent>& agents) {
        HubSources::setAgents(hub, agents);
        clock.advance(SkelbruneModel::hubThrottle);
        // Deferred deletes are sent by name because processEvents() outside a running event loop
        // leaves them waiting. The old rows are then really gone, and the second call lets Qt lay
        // out the new ones and report the pointer entering.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    for (const bool conversationOpen : {false, true}) {
        SCOPED_TRACE(conversationOpen ? "a conversation open, not key" : "no conversation open");
        if (conversationOpen) {
            delegate.openLiveAgent(b, false);
            // The key window is moved to the panel because a key conversation prevents previews by
            // itself, and the checks below would then prove nothing about the resting pointer.
            windows.setKeyWindow(delegate.panel());
        }
        const QString shown = conversationOpen ? b.id() : QString();
        ASSERT_EQ(hub.selectedID().value_or(QString()), shown);
        HerdrAgentRow* first = view->selector()->rows().value(0);
        ASSERT_NE(first, nullptr);
        // Taken in the panel's coordinates, since this row is about to be destroyed and another
        // will stand in its place.
        const QPoint spot = first->mapTo(delegate.panel(), first->rect().center());

        // Herdr goes away; the pointer comes to rest where the first row stood, and stays there.
        setAgents({});
        ASSERT_TRUE(view->selector()->rows().isEmpty());
        QTest::mouseMove(delegate.panel(), spot);
        setAgents({a, b});
        first = view->selector()->rows().value(0);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->agent().id(), a.id());
        ASSERT_TRUE(first->underMouse()) << "the row stands under the pointer";
        // Five times the rest a preview needs. Qt already counts the row as under the mouse, so
        // the row has to tell a pointer that moved from one that was merely there.
        pass(300);
        EXPECT_FALSE(delegate.livePreview());
        EXPECT_FALSE(first->isHovered());
        EXPECT_EQ(hub.selectedID().value_or(QString()), shown) << "no preview chose an agent";
        EXPECT_EQ(delegate.liveAgentWindow() && delegate.liveAgentWindow()->isOnScreen(), conversationOpen);

        // One pixel is enough, as it is the movement that counts. In the second round the preview
        // also takes the place of the open conversation, which is not key.
        QTest::mouseMove(delegate.panel(), spot + QPoint(1, 0));
        EXPECT_TRUE(first->isHovered());
        pass(60);
        EXPECT_TRUE(previewShown()) << "moving the pointer over the row previews it";
        EXPECT_EQ(hub.selectedID().value_or(QString()), a.id());
    }
}
