/*
 * Drives the whole app shell, on a fake window system and a hand-moved clock, and checks that the
 * panel's height follows what its agents tab shows and that the panel gives way to Settings. A
 * test builds a delegate with quiet or adjusted services, registers the default preferences and
 * launches it. Where agents matter, they are put into the hub, and the clock must then pass the
 * model's throttle before the panel can reflect them. After a panel is shown, another 500 ms goes
 * by before its state is checked. Expected heights come from EdgeGeometry's row formula and from
 * the selector's own request, so the two are held against the real window.
 */
#include "app/AppDelegate.h"
#include "app/EdgeGeometry.h"
#include "app/UtilityPanel.h"
#include "hub/HerdrClient.h"
#include "hub/ProviderUsageLoop.h"
#include "model/HerdrProtocol.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/HerdrAgentRow.h"
#include "rail/SkelbruneView.h"
#include "rail/UsagePage.h"
#include "services/SkelbruneModel.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsWindow.h"
#include "settings/SkelbruneSetting.h"
#include "support/AgentRows.h"
#include "support/FakeWindowSystem.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"
#include "ui/PanelBloom.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The shell with the real agents panel: the pointer at the edge brings out the panel with a row per
// agent, sized as the selector asks; clicking a row opens the agent's conversation.
TEST(AgentPanelShell, ThePointerAtTheEdgeShowsRealRowsAndARowOpensItsConversation)
{
    // The clock is not handed to the delegate, yet advancing it is what moves the delegate's timed
    // work along. The clock and the windows are declared first, so they are destroyed after the
    // delegate that uses them.
    ManualClock clock;
    FakeWindowSystem windows{1920, 1080, 25};
    // A test run: a plain launch would end this user's running copies and start the update framework.
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--test")}, windows, QuietServices::make()};
    // The preferences are shared by the whole process, while the delegate belongs to this test.
    // Registering the defaults before launch means that settings read during launch already have a
    // value.
    SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
    delegate.applicationDidFinishLaunching();
    HerdrAgent alpha = AgentRows::pane("main", "1");
    alpha.title = QStringLiteral("Alpha");
    HerdrAgent beta = AgentRows::pane("main", "2");
    beta.title = QStringLiteral("Beta");
    HubSources::setAgents(delegate.model().herdr(), {alpha, beta});
    clock.advance(SkelbruneModel::hubThrottle);

    windows.setPointer(centre(delegate.notch()->frame()));
    delegate.startHoverTracking();
    // The rail opens for a pointer that rests on the notch, so the same point is reported twice,
    // 60 ms apart by the manual clock. No real time passes between the two.
    delegate.updateEdgeHover(windows.pointerLocation(), clock.now());
    clock.advance(60ms);
    delegate.updateEdgeHover(windows.pointerLocation(), clock.now());
    delegate.showPanel(PanelTab::agents);
    clock.advance(500ms);

    ASSERT_TRUE(delegate.panel()->isOnScreen());
    auto* view = qobject_cast<SkelbruneView*>(delegate.panel()->content());
    ASSERT_NE(view, nullptr);
    AgentSelectorPanel* selector = view->selector();
    ASSERT_NE(selector, nullptr);
    EXPECT_DOUBLE_EQ(delegate.panel()->frame().height(), selector->panelHeight());
    // The line above ties the window to what the selector asks for; this one ties it to the row
    // count, so the two sides cannot drift together unnoticed.
    EXPECT_DOUBLE_EQ(delegate.panel()->frame().height(), EdgeGeometry::panelHeight(PanelTab::agents, 2));
    EXPECT_DOUBLE_EQ(selector->bloom().scale(), 1) << "the panel has bloomed in";
    ASSERT_EQ(selector->rows().size(), 2);
    EXPECT_EQ(selector->rows()[1]->agent().id(), beta.id());

    // The second row is clicked rather than the first, so a shell that simply opened the first
    // agent would fail the id check below.
    QTest::mouseClick(selector->rows()[1], Qt::LeftButton);
    clock.advance(200ms);
    ASSERT_TRUE(delegate.selectedAgent().has_value());
    EXPECT_EQ(delegate.selectedAgent()->id(), beta.id());
    ASSERT_NE(delegate.liveAgentWindow(), nullptr);
    EXPECT_TRUE(delegate.liveAgentWindow()->isOnScreen());
    EXPECT_TRUE(selector->rows()[1]->isSelected()) << "the opened agent's row is highlighted";
}

// A failed search for outside agents shows its sentence under the list: the panel grows by that line, so
// the one agent's row stays whole above it, and shrinks back once the search works again.
TEST(AgentPanelShell, TheDiscoveryErrorLineGrowsThePanelAndLeavesTheRowsWhole)
{
    ManualClock clock;
    FakeWindowSystem windows{1920, 1080, 25};
    HerdrClient::Services services = QuietServices::make();
    // The flag is held through a shared pointer because the services, and this lambda with them,
    // are moved into the delegate. Both copies of the pointer reach one bool, so the test can
    // still switch the search from failing to working later.
    auto failing = std::make_shared<bool>(true);
    services.scanExternal = [failing]() -> QCoro::Task<Result<QList<HerdrAgent>>> {
        if (*failing) {
            co_return HerdrProtocol::failure(QStringLiteral(
                "The process table could not be read because /proc is not mounted in this container, so outside "
                "agents cannot be found until it is."));
        }
        // An empty list is a successful search that found no outside agents, which is different
        // from a failure: it clears the error and leaves the pane set through the hub in place.
        co_return QList<HerdrAgent>{};
    };
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--test")}, windows, std::move(services)};
    SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
    delegate.applicationDidFinishLaunching();
    HubSources::setAgents(delegate.model().herdr(), {AgentRows::pane("main", "1")});
    clock.advance(SkelbruneModel::hubThrottle);
    ASSERT_TRUE(delegate.model().herdr().discoveryError().has_value());
    delegate.showPanel(PanelTab::agents);
    clock.advance(500ms);

    auto* view = qobject_cast<SkelbruneView*>(delegate.panel()->content());
    ASSERT_NE(view, nullptr);
    AgentSelectorPanel* selector = view->selector();
    ASSERT_NE(selector, nullptr);
    ASSERT_FALSE(selector->errorText().isEmpty());
    const double plain = EdgeGeometry::panelHeight(PanelTab::agents, 1);
    EXPECT_GT(delegate.panel()->frame().height(), plain) << "the panel counts the error line";
    EXPECT_DOUBLE_EQ(delegate.panel()->frame().height(), selector->panelHeight());
    // Qt delivers layout changes as posted events. Without this call the list's viewport could
    // still have its height from before the error line took its share.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_EQ(selector->rows().size(), 1);
    EXPECT_GE(selector->list()->viewport()->height(), selector->rows()[0]->height()) << "the row shows whole";

    *failing = false;
    // The first step gives the hub time to search again with the flag now off; the second lets the
    // model pass the result on to the panel.
    clock.advance(6s);
    clock.advance(SkelbruneModel::hubThrottle);
    ASSERT_FALSE(delegate.model().herdr().discoveryError().has_value());
    EXPECT_DOUBLE_EQ(delegate.panel()->frame().height(), plain);
}

// The usage page in place of a short list sizes the panel by what it shows, within the greatest height:
// its cards are not seen through a strip as high as the one agent's row. Back on the list, the list's height.
TEST(AgentPanelShell, TheUsagePageSizesThePanelByWhatItShows)
{
    ManualClock clock;
    FakeWindowSystem windows{1920, 1080, 25};
    HerdrClient::Services services = QuietServices::make();
    services.codexUsage = []() -> QCoro::Task<std::optional<ProviderUsage>> {
        co_return ProviderUsage{QStringLiteral("codex"), QStringLiteral("Codex"), QStringLiteral("Plus"),
                                {UsageWindow{QStringLiteral("Session"), 71, std::nullopt, 300},
                                 UsageWindow{QStringLiteral("Weekly"), 42, std::nullopt, 10080}},
                                QStringLiteral("Credits refill on Monday")};
    };
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--test")}, windows, std::move(services)};
    SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
    delegate.applicationDidFinishLaunching();
    HerdrAgent codex = AgentRows::pane("main", "1");
    codex.provider = QStringLiteral("codex");
    // The agent has to be in the hub before the usage loop's period runs out, since the pass at
    // its end looks for providers in use.
    HubSources::setAgents(delegate.model().herdr(), {codex});
    clock.advance(ProviderUsageLoop::period);  // the usage loop's next pass finds Codex in use
    clock.advance(SkelbruneModel::hubThrottle);
    ASSERT_FALSE(delegate.model().herdr().providerUsage().isEmpty());
    delegate.showPanel(PanelTab::agents);
    clock.advance(500ms);
    const double list = EdgeGeometry::panelHeight(PanelTab::agents, 1);
    // This fixes the starting point: one row gives 54 + 148 = 202 points. The growth checked below
    // can then be put down to the usage page.
    ASSERT_DOUBLE_EQ(delegate.panel()->frame().height(), list);

    delegate.model().setShowingUsage(true);
    auto* view = qobject_cast<SkelbruneView*>(delegate.panel()->content());
    ASSERT_NE(view, nullptr);
    AgentSelectorPanel* selector = view->selector();
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(selector->usagePage(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(delegate.panel()->frame().height(), list);
    // Nine rows stand for the greatest height: the formula stops growing at eight, where 8 * 54 +
    // 148 = 580.
    EXPECT_LE(delegate.panel()->frame().height(), EdgeGeometry::panelHeight(PanelTab::agents, 9));
    EXPECT_DOUBLE_EQ(delegate.panel()->frame().height(), selector->panelHeight());
    // A scroll bar's maximum is the content's height beyond the viewport, so 0 means there is
    // nothing left to scroll to.
    EXPECT_EQ(selector->usagePage()->scrollArea()->verticalScrollBar()->maximum(), 0) << "the whole card shows";

    delegate.model().setShowingUsage(false);
    // The clock is not advanced here, so the panel must be resized within the call that turns the
    // page off.
    EXPECT_DOUBLE_EQ(delegate.panel()->frame().height(), list);
}

// The settings card steps aside as Settings opens from it: Settings opens mid-screen, where on a narrow
// screen the card stood over a third of it.
TEST(AgentPanelShell, TheSettingsCardStepsAsideForSettings)
{
    ManualClock clock;
    FakeWindowSystem windows{1366, 768, 0};
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--test")}, windows, QuietServices::make()};
    SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
    delegate.applicationDidFinishLaunching();
    for (const char* row : {"Look & sound", "Notifications"}) {
        SCOPED_TRACE(row);
        delegate.showPanel(PanelTab::settings);
        clock.advance(500ms);
        ASSERT_TRUE(delegate.panel()->isOnScreen());
        auto* card = delegate.panel()->content()->findChild<SettingsCard*>();
        ASSERT_NE(card, nullptr);
        card->line(QString::fromUtf8(row))->click();
        clock.advance(500ms);
        ASSERT_NE(delegate.settingsWindow().window(), nullptr);
        EXPECT_TRUE(delegate.settingsWindow().window()->isVisible());
        // The model's flag and the window are checked separately, as one could change without the
        // other.
        EXPECT_FALSE(delegate.model().isPanelVisible());
        EXPECT_FALSE(delegate.panel()->isOnScreen());
        // Both passes share one delegate. Closing the window here means the next pass sees it
        // visible because of its own click.
        delegate.settingsWindow().window()->close();
    }
}
