/*
 * Checks which parts of the application start up for a given argument list and set of preferences,
 * and how the pieces are wired together afterwards. Argument parsing is tested on its own with
 * tables; the other tests go through a fixture that builds a delegate on a fake window system and
 * runs its launch step. Preferences and environment values that steer the launch have to be in
 * place before that step, since the tests then read its results. Alerts, updates and preferences
 * are reached through shared objects, so their state is not confined to one delegate. Time passes
 * only where a test advances the manual clock.
 */
#include "app/AppDelegate.h"
#include "app/SkelbruneApp.h"
#include "hub/HerdrClient.h"
#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingPanel.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/NotificationCenter.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Account.h"
#include "services/AgentAlerts.h"
#include "services/SkelbruneModel.h"
#include "services/Updates.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/SkelbruneSetting.h"
#include "support/FakeWindowSystem.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/MemorySecretStore.h"
#include "support/QuietServices.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(LaunchArguments, TestRunAndPermissionHook)
{
    // The rows pin the rule down from both sides: a double dash counts at a later position, as in
    // the third row, and a bare "--" is enough, while the single dash of "-x" is not.
    // "--skelbrune" in first place is the program name and does not count. The empty list must
    // give false, not read past its end.
    const struct {
        QStringList arguments;
        bool testRun;
    } runs[] = {
        {{"skelbrune"}, false},
        {{"skelbrune", "-x"}, false},
        {{"skelbrune", "word", "--check-discovery-live"}, true},
        {{"skelbrune", "--"}, true},
        {{"--skelbrune"}, false},
        {{}, false},
    };
    for (const auto& r : runs) {
        EXPECT_EQ(AppDelegate::isTestRun(r.arguments), r.testRun) << r.arguments.join(' ').toStdString();
    }
    // The argument must match whole, at whatever position after the program name: a longer word
    // such as "--permission-hooks" or a form with "=1" is not the hook.
    const struct {
        QStringList arguments;
        bool hook;
    } hooks[] = {
        {{"skelbrune", "--permission-hook"}, true},
        {{"skelbrune", "a", "--permission-hook"}, true},
        {{"skelbrune", "--permission-hooks"}, false},
        {{"skelbrune", "--permission-hook=1"}, false},
        {{"skelbrune"}, false},
    };
    for (const auto& h : hooks) {
        EXPECT_EQ(SkelbruneApp::isPermissionHook(h.arguments), h.hook) << h.arguments.join(' ').toStdString();
    }
}

// Fixture that owns what a launch depends on. A test's delegate is a local of the test body, so it
// is destroyed before these members, and the window system outlives the windows made on it.
class Launch : public testing::Test {
protected:
    // The body runs after the members are constructed, so the manual clock already exists when the
    // defaults are registered.
    Launch() { SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults()); }

    // Returns a delegate that has finished launching. Construction alone is not enough: the
    // windows, menu and mascot step that the tests look at are checked only after
    // applicationDidFinishLaunching().
    std::unique_ptr<AppDelegate> launch(QStringList arguments)
    {
        auto delegate = std::make_unique<AppDelegate>(std::move(arguments), windows, QuietServices::make());
        delegate->applicationDidFinishLaunching();
        return delegate;
    }

    // Asks for the shared store on each call, so a test that switches to fixture mode midway does
    // not go on using a reference taken earlier.
    PreferencesStore& preferences() { return SkelbrunePreferences::shared(); }

    ManualClock clock;
    FakeWindowSystem windows;
    // Must stay declared before account: members are initialised in declaration order, and account
    // is built from this store.
    MemorySecretStore secrets;
    Account account{secrets};
};

TEST_F(Launch, FixtureLaunchIsInert)
{
    SkelbrunePreferences::overrideFixture(true);
    // The constructor registered the defaults before the override, so they are registered again
    // for the store that shared() returns from here on.
    SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
    preferences().setValue(QStringLiteral("mascot.form"), 2);
    const auto delegate = launch({QStringLiteral("skelbrune"), QStringLiteral("--check-shell")});

    for (UtilityPanel* window : {delegate->rail(), delegate->panel(), delegate->notch()}) {
        EXPECT_TRUE(window->ignoresMouseEvents());
        // The flag is checked on the native window too, because the panel's own property would not
        // show whether the window system was told to let input through.
        EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    }
    delegate->setRailRevealed(true);
    EXPECT_TRUE(delegate->rail()->ignoresMouseEvents()) << "a revealed rail still ignores the mouse";
    // The conversation window does not exist until an agent is opened, so a default agent is
    // opened here to check a window created after launch as well.
    delegate->openLiveAgent(HerdrAgent{}, false);
    EXPECT_TRUE(delegate->liveAgentWindow()->ignoresMouseEvents());

    EXPECT_FALSE(Updates::shared().startRequested());
    EXPECT_EQ(delegate->onboardingWindow().window(), nullptr);
    EXPECT_EQ(preferences().value(QStringLiteral("mascot.form")).toInt(), 2) << "no Skelbrune icon in fixture mode";
    EXPECT_TRUE(delegate->notch()->isOnScreen());
}

TEST_F(Launch, TestRunSkipsUpdatesAndOnboardingButAdvancesTheMascot)
{
    // 4 is the value that wraps: launch takes it to 0, and the reopen further down takes 0 to 1.
    preferences().setValue(QStringLiteral("mascot.form"), 4);
    // The alerts object is shared by the whole process and may already have counted requests, so
    // the test compares with this starting count instead of with an absolute number.
    const int requests = AgentAlerts::shared().authorizationRequests();
    const auto delegate = launch({QStringLiteral("skelbrune"), QStringLiteral("--test")});
    EXPECT_FALSE(Updates::shared().startRequested());
    EXPECT_EQ(delegate->onboardingWindow().window(), nullptr);
    EXPECT_EQ(preferences().value(QStringLiteral("mascot.form")).toInt(), 0) << "4 advances to 0";
    EXPECT_FALSE(delegate->rail()->ignoresMouseEvents());
    EXPECT_FALSE(delegate->notch()->ignoresMouseEvents());
    ASSERT_NE(delegate->statusItem(), nullptr);
    EXPECT_EQ(delegate->statusItem()->toolTip(), QStringLiteral("Skelbrune"));
    EXPECT_FALSE(delegate->statusItem()->icon().isNull());

    // Notifications: the alerts are the delegate and, with "needs you" on by default, ask once.
    EXPECT_TRUE(AgentAlerts::shared().isNotificationDelegate());
    EXPECT_EQ(AgentAlerts::shared().authorizationRequests(), requests + 1);

    // Reopen advances the mascot again and opens the panel.
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(preferences().value(QStringLiteral("mascot.form")).toInt(), 1);
    EXPECT_TRUE(delegate->model().isPanelVisible());
}

TEST_F(Launch, ShowInDockOffAndNotificationsOff)
{
    preferences().setValue(QStringLiteral("settings.showInDock"), false);
    preferences().setValue(QStringLiteral("settings.notifyNeedsYou"), false);
    preferences().setValue(QStringLiteral("settings.notifyDone"), false);
    const int requests = AgentAlerts::shared().authorizationRequests();
    const auto delegate = launch({QStringLiteral("skelbrune"), QStringLiteral("--test")});
    // Tests for the key itself, because reading an absent value as a number could also give 0,
    // which is a valid form.
    EXPECT_FALSE(preferences().contains(QStringLiteral("mascot.form")));
    // Becoming the notification delegate does not depend on the notification settings; only the
    // request for permission is left out when both are off.
    EXPECT_TRUE(AgentAlerts::shared().isNotificationDelegate());
    EXPECT_EQ(AgentAlerts::shared().authorizationRequests(), requests);
    delegate->applicationShouldHandleReopen(true);
    EXPECT_FALSE(preferences().contains(QStringLiteral("mascot.form"))) << "reopen only opens the panel";
    EXPECT_TRUE(delegate->model().isPanelVisible());
}

TEST_F(Launch, BecomingActiveRefreshesAtMostOnceAMinute)
{
    const auto delegate = launch({QStringLiteral("skelbrune"), QStringLiteral("--test")});
    EXPECT_FALSE(delegate->lastConnectionCheck().isValid());
    delegate->applicationDidBecomeActive();
    const QDateTime first = clock.now();
    EXPECT_EQ(delegate->lastConnectionCheck(), first) << "the first activation always refreshes";
    clock.advance(59s);
    delegate->applicationDidBecomeActive();
    // 59 seconds after the first refresh the call changes nothing, not even the stored time. That
    // matters for the next step: 59 + 2 = 61 seconds have passed since the first refresh, so it
    // runs again. Had the skipped call restarted the minute, only 2 seconds would have passed.
    EXPECT_EQ(delegate->lastConnectionCheck(), first);
    clock.advance(2s);
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(delegate->lastConnectionCheck(), clock.now());
}

TEST_F(Launch, WiringOfModelSettingsAlertsAndShortcut)
{
    const auto delegate = launch({QStringLiteral("skelbrune"), QStringLiteral("--test")});
    SkelbruneModel& model = delegate->model();
    HerdrAgent agent;
    agent.paneID = QStringLiteral("7");
    agent.session = QStringLiteral("main");
    agent.provider = QStringLiteral("codex");
    // The agent has to be in the hub before the alert is opened, since an alert carries only an id
    // and one that matches no agent opens nothing.
    HubSources::setAgents(model.herdr(), {agent});

    AgentAlerts::shared().open(QStringLiteral("no such agent"));
    EXPECT_EQ(delegate->liveAgentWindow(), nullptr);
    AgentAlerts::shared().open(agent.id());
    ASSERT_NE(delegate->liveAgentWindow(), nullptr);
    EXPECT_TRUE(delegate->liveAgentWindow()->isOnScreen()) << "a notification click opens the agent even with the rail in";
    EXPECT_EQ(windows.keyWindow(), delegate->liveAgentWindow());

    delegate->settingsWindow().openConnections();
    EXPECT_EQ(model.selectedTab(), PanelTab::connections);
    EXPECT_TRUE(model.isPanelVisible());
    delegate->openSettings();
    ASSERT_NE(delegate->settingsWindow().view(), nullptr);
    EXPECT_EQ(delegate->settingsWindow().view()->selected(), SettingsPane::general);

    // The double-tap shortcut toggles the agent list.
    model.setShowingUsage(true);
    // At this point the panel is open on connections with usage showing. The first tap therefore
    // switches to the agent list and leaves the panel open; only the second, with the list already
    // in front, closes it.
    delegate->optionShortcut().fire();
    EXPECT_FALSE(model.showingUsage());
    EXPECT_EQ(model.selectedTab(), PanelTab::agents);
    EXPECT_TRUE(model.isPanelVisible());
    delegate->optionShortcut().fire();
    EXPECT_FALSE(model.isPanelVisible());
    EXPECT_EQ(delegate->optionShortcut().monitorCount(), 0u) << "off by default";
    preferences().setValue(QStringLiteral("settings.doubleOptionOpens"), true);
    // The stored preference is followed by a notification each time, which is what makes the
    // shortcut read the setting again.
    platform::NotificationCenter::shared().postShortcutChanged();
    EXPECT_GE(delegate->optionShortcut().monitorCount(), 1u) << "the change re-arms it: the local monitor at least";
    preferences().setValue(QStringLiteral("settings.doubleOptionOpens"), false);
    platform::NotificationCenter::shared().postShortcutChanged();
    EXPECT_EQ(delegate->optionShortcut().monitorCount(), 0u);

    model.onShowPanel(PanelTab::notes);
    EXPECT_EQ(model.selectedTab(), PanelTab::notes);
    model.onHideFor(10);
    EXPECT_FALSE(delegate->edgeEnabled());
    // The edge comes back once the full 10 seconds are reached, not one tick later, so the
    // argument of onHideFor counts seconds.
    clock.advance(10s);
    EXPECT_TRUE(delegate->edgeEnabled());
}

TEST_F(Launch, MainMenu)
{
    const auto delegate = launch({QStringLiteral("skelbrune"), QStringLiteral("--test")});
    // Separators are written as "-" so that one list comparison covers the grouping as well as the
    // order.
    auto titles = [](const QMenu& menu) {
        QStringList list;
        for (const QAction* action : menu.actions()) {
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return list;
    };
    ASSERT_NE(delegate->mainMenu(), nullptr);
    EXPECT_EQ(titles(*delegate->mainMenu()),
              QStringList({"Settings…", "Welcome Tour…", "-", "Quit Skelbrune", "Edit"}));
    const QMenu* edit = delegate->mainMenu()->actions().last()->menu();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(titles(*edit), QStringList({"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
    // Positions count separators: Settings is 0, Welcome Tour 1, the separator 2 and Quit 3. In
    // the Edit menu, 1 is Redo.
    EXPECT_EQ(delegate->mainMenu()->actions().at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(edit->actions().at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(delegate->statusItem()->contextMenu(), delegate->mainMenu());

    delegate->showWelcome();
    ASSERT_NE(delegate->onboardingWindow().card(), nullptr);
    EXPECT_EQ(delegate->onboardingWindow().card()->step(), OnboardingStep::welcome);
    EXPECT_TRUE(delegate->onboardingWindow().window()->isVisible());
}

TEST_F(Launch, CheckForUpdatesOnlyWithASigningKey)
{
    // Set before launch because the menu entry depends on it, and removed right after so that
    // later tests in the same process, such as one comparing the exact menu, do not inherit it.
    // The titles are read after the removal, so the entry must already have been added during
    // launch.
    qputenv("SKELBRUNE_UPDATE_KEY", "public-key");
    const auto delegate = launch({QStringLiteral("skelbrune"), QStringLiteral("--test")});
    qunsetenv("SKELBRUNE_UPDATE_KEY");
    QStringList titles;
    for (const QAction* action : delegate->mainMenu()->actions()) {
        titles << action->text();
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Check for Updates…")));
}

TEST_F(Launch, MenuTrackingFollowsOpenMenus)
{
    const auto delegate = launch({QStringLiteral("skelbrune"), QStringLiteral("--test")});
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // popup() returns at once, whereas exec() would block until the menu closed and leave no
    // chance to check the state while it is open. The menu is never handed to the delegate, so
    // tracking has to notice menus it did not create.
    menu.popup(QPoint(10, 10));
    EXPECT_TRUE(delegate->menuTracking());
    menu.hide();
    EXPECT_FALSE(delegate->menuTracking());
}
