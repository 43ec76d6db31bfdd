/*
 * Drives the settings window and its panes as a user would, with clicks and keys, and checks the
 * stored preferences, the files written and the callbacks made. Most tests take services from a
 * Recorder, which swaps the calls that would reach the desktop for counters and lists, then build
 * a pane directly or open it through the window. Preferences, the login entry, Claude Code's
 * settings and the usage file are written for real, at paths the application code or the
 * environment gives, so the tests need an environment of their own with default values at the
 * start.
 */
#include "platform/ApplicationSupport.h"
#include "platform/LaunchAtLogin.h"
#include "platform/OutsideText.h"
#include "preferences/SkelbrunePreferences.h"
#include "settings/AboutSettings.h"
#include "settings/AccountAndPrivacy.h"
#include "settings/AgentSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/NotificationSettings.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "support/LocalHttpServer.h"
#include "support/MemorySecretStore.h"
#include "support/TestEnvironment.h"
#include "ui/SettingsSwitch.h"
#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Services that record what the panes reach, with no real desktop behind them.
struct Recorder {
    // Event name and properties, in the order they were captured.
    QList<QPair<QString, QJsonObject>> events;
    int permissionRequests = 0;
    QList<AgentSounds::Kind> previews;
    int shortcutPosts = 0;
    // Read when a service is called, not when services() runs, so a test may change it, or the
    // flag below, after taking the services.
    bool global = true;
    bool notificationService = true;

    // Starts from the live services and replaces the ones listed; any other service stays live.
    // The lambdas hold this recorder's address, so it has to outlive the services and the panes
    // that use them, and must not move.
    SettingsServices services()
    {
        SettingsServices s = SettingsServices::live();
        s.capture = [this](const QString& event, const QJsonObject& properties) { events.append({event, properties}); };
        s.requestNotificationPermission = [this] { ++permissionRequests; };
        s.previewSound = [this](AgentSounds::Kind kind) { previews.append(kind); };
        s.notificationService = [this] { return notificationService; };
        s.globalShortcut = [this] { return global; };
        s.postShortcutChanged = [this] { ++shortcutPosts; };
        // An absolute path, because the login entry refuses a relative one.
        s.program = [] { return QStringLiteral("/opt/Skelbrune/skelbrune"); };
        // An empty version is what makes the About pane say "development".
        s.version = [] { return QString(); };
        s.updatesConfigured = [] { return false; };
        s.accountAvailable = [] { return false; };
        s.analyticsAvailable = [] { return false; };
        return s;
    }
};

// Gives null when the open pane is of another type, so a test can use it both to check which pane
// is open and to reach it. Ask again after show(), which can change the pane.
template <typename Pane>
Pane* paneOf(SettingsWindow& settings)
{
    return qobject_cast<Pane*>(settings.view()->pane());
}

// Reads a hidden note as empty, whatever text it still holds. It asks isHidden() because many
// panes here are never shown, and in those isVisible() would be false for every label.
QString noteText(const QLabel* note) { return note->isHidden() ? QString() : note->text(); }

} // namespace

TEST(SettingsWindow, OneCentredWindowReusedWithFreshContent)
{
    Recorder recorder;
    SettingsWindow settings(recorder.services());
    // The window is made by the first show(), not by the constructor.
    EXPECT_EQ(settings.window(), nullptr);
    settings.show(SettingsPane::agents);
    QWidget* window = settings.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Skelbrune Settings");
    EXPECT_EQ(window->size(), QSize(640, 440));
    const QPoint offCentre = window->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    // The sum of both offsets: 2 across and 2 down passes, 3 and 2 doesn't. The slack leaves room
    // for rounding and the window frame.
    EXPECT_LE(offCentre.manhattanLength(), 4) << "centred";
    EXPECT_EQ(settings.view()->selected(), SettingsPane::agents);
    EXPECT_NE(paneOf<AgentSettings>(settings), nullptr);

    // Moves the window off centre, so a second centring would be noticed.
    window->move(window->pos() + QPoint(30, 20));
    const QPoint moved = window->pos();
    settings.show(SettingsPane::about);
    EXPECT_EQ(settings.window(), window);
    EXPECT_EQ(window->pos(), moved) << "centred only when made";
    EXPECT_NE(paneOf<AboutSettings>(settings), nullptr);

    // Kept for comparing addresses and not used otherwise, since reopening replaces the view.
    const SettingsView* before = settings.view();
    window->close();
    EXPECT_FALSE(window->isVisible());
    settings.show(SettingsPane::general);
    EXPECT_EQ(settings.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(settings.view(), before) << "fresh content";
    EXPECT_EQ(settings.view()->selected(), SettingsPane::general);
}

// Settings is a plain top-level window, transient for no window of the app's, whichever of them shows when it
// opens: as a dialog transient for the conversation window, Metacity left it out of the task bar and Alt-Tab,
// xfwm4 kept it in the conversation window's "above" layer, and every window manager kept it over that window
// once the user clicked into it. It keeps above nothing by its flags (only while it is active, by the window
// system's states).
TEST(SettingsWindow, IsAPlainWindowTransientForNothing)
{
    Recorder recorder;
    SettingsWindow settings(recorder.services());
    // Frameless and kept on top, the kind of window that Settings must not attach itself to.
    QWidget conversation(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const struct {
        const char* name;
        bool conversationShows;
        SettingsPane pane;
    } cases[] = {{"nothing else shows", false, SettingsPane::general},
                 {"over the conversation window", true, SettingsPane::about},
                 {"shown again", true, SettingsPane::agents}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conversation.setVisible(c.conversationShows);
        settings.show(c.pane);
        QWidget* window = settings.window();
        // The transient parent is a property of the native window, which exists once the widget
        // has been shown.
        ASSERT_TRUE(window && window->windowHandle());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowType(), Qt::Window);
        EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Closing makes the next round a fresh opening, with the conversation window already
        // showing in the later two.
        window->close();
    }
}

TEST(SettingsWindow, SidebarAlwaysHasASelection)
{
    Recorder recorder;
    SettingsWindow settings(recorder.services());
    settings.show(SettingsPane::general);
    QWidget* sidebar = settings.view()->sidebar();
    // A click lands on whatever part of the sidebar is under the pointer, as the window would route it.
    const auto click = [sidebar](QPoint at) {
        // childAt() gives null where no child lies, and then the sidebar itself takes the click.
        // The point is converted because mouseClick expects the target's own coordinates.
        QWidget* under = sidebar->childAt(at);
        QWidget* target = under ? under : sidebar;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(sidebar, at));
    };
    // 10 points above the rows, one row of 28, then half a row: 52 is the middle of the second
    // row, Notifications.
    click(QPoint(60, 10 + 28 + 14));
    EXPECT_EQ(settings.view()->selected(), SettingsPane::notifications);
    EXPECT_NE(paneOf<NotificationSettings>(settings), nullptr);
    // Four rows of 28 below the 10 points of margin end at 122, so half the sidebar's height lies
    // in the empty part.
    click(QPoint(60, sidebar->height() / 2));
    EXPECT_EQ(settings.view()->selected(), SettingsPane::notifications) << "a click below the rows keeps it";
    click(QPoint(60, sidebar->height() - 5));
    EXPECT_EQ(settings.view()->selected(), SettingsPane::notifications) << "a click beside the rows keeps it";
    EXPECT_EQ(SettingsPanes::fromRawValue("About"), SettingsPane::about);
    // Raw values match by case, and an unknown one gives no pane rather than a default.
    EXPECT_EQ(SettingsPanes::fromRawValue("about"), std::nullopt);
}

// A list takes the selection off its selected row on Ctrl+click and Ctrl+Space; the open pane's row keeps
// it, for the eye and for a screen reader.
TEST(SettingsWindow, CtrlClickAndCtrlSpaceKeepTheOpenPaneSelected)
{
    Recorder recorder;
    SettingsWindow settings(recorder.services());
    const struct {
        const char* name;
        std::function<void(QAbstractItemView&, const QModelIndex&)> gesture;
    } gestures[] = {
        {"Ctrl+click",
         [](QAbstractItemView& list, const QModelIndex& row) {
             // An item view takes mouse events on its viewport, and visualRect() is in the
             // viewport's coordinates; keys go to the view itself.
             QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.visualRect(row).center());
         }},
        {"Ctrl+Space",
         [](QAbstractItemView& list, const QModelIndex&) { QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier); }},
    };
    for (const auto& g : gestures) {
        // Opens the pane again for each gesture, so the second doesn't start from what the first
        // left behind.
        settings.show(SettingsPane::notifications);
        QApplication::setActiveWindow(settings.window());
        auto* sidebar = qobject_cast<QAbstractItemView*>(settings.view()->sidebar());
        ASSERT_NE(sidebar, nullptr);
        // Row 1, counted from 0, is Notifications; the accessible list below uses the same index.
        const QModelIndex open = sidebar->model()->index(1, 0);
        g.gesture(*sidebar, open);
        // Compares the whole selection, so both an empty one and an extra row would fail.
        EXPECT_EQ(sidebar->selectionModel()->selectedIndexes(), QModelIndexList{open}) << g.name;
        EXPECT_EQ(settings.view()->selected(), SettingsPane::notifications) << g.name;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->child(1)->state().selected) << g.name;
    }
}

// Keyboard only: Tab reaches the pane list, the arrows and Home/End open the panes, and a screen reader
// reads it as a list of the panes' names with the open one selected.
TEST(SettingsWindow, ThePaneListAnswersTheKeyboardAndIsNamed)
{
    Recorder recorder;
    SettingsWindow settings(recorder.services());
    settings.show(SettingsPane::general);
    QWidget* window = settings.window();
    QApplication::setActiveWindow(window);
    QWidget* sidebar = settings.view()->sidebar();
    // Walks the Tab order from wherever the focus starts. The limit of 40 presses makes an
    // unreachable list fail the check below instead of looping for good.
    for (int presses = 0; presses < 40 && QApplication::focusWidget() != sidebar; ++presses) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), sidebar) << "Tab reaches the list";

    // The second Down on About stays there, so the list doesn't wrap round. The last step ends on
    // Agents, which the checks after the loop rely on.
    const struct {
        Qt::Key key;
        SettingsPane pane;
    } steps[] = {{Qt::Key_Down, SettingsPane::notifications}, {Qt::Key_Down, SettingsPane::agents},
                 {Qt::Key_Down, SettingsPane::about},         {Qt::Key_Down, SettingsPane::about},
                 {Qt::Key_Home, SettingsPane::general},       {Qt::Key_End, SettingsPane::about},
                 {Qt::Key_Up, SettingsPane::agents}};
    for (const auto& step : steps) {
        // Sent to whatever holds the focus, not to the sidebar by name: if opening a pane took the
        // focus away, the next step would go astray and fail.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(settings.view()->selected(), step.pane) << SettingsPanes::rawValue(step.pane).toStdString();
    }
    EXPECT_NE(paneOf<AgentSettings>(settings), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sidebar) << "the list keeps the keyboard while the pane changes";

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // Collects every name and every selected row, so the comparisons also catch a second selected
    // row or a missing one.
    QStringList names;
    QStringList selected;
    for (int i = 0; i < list->childCount(); ++i) {
        names << list->child(i)->text(QAccessible::Name);
        if (list->child(i)->state().selected) {
            selected << list->child(i)->text(QAccessible::Name);
        }
    }
    EXPECT_EQ(names, (QStringList{"General", "Notifications", "Agents", "About"}));
    EXPECT_EQ(selected, QStringList{"Agents"});

    settings.show(SettingsPane::about);
    // Asks the current view for its sidebar again instead of keeping the earlier pointer across
    // show().
    QAccessibleInterface* reopened = QAccessible::queryAccessibleInterface(settings.view()->sidebar());
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->child(3)->state().selected) << "a pane opened from outside is the list's selection";
}

TEST(SettingsWindow, OpenConnectionsHidesTheWindowFirst)
{
    Recorder recorder;
    SettingsWindow settings(recorder.services());
    // Starts as true, so the last check can pass only if the callback ran and found the window
    // hidden.
    bool visibleWhenOpened = true;
    int opened = 0;
    settings.openConnections = [&] {
        // Read inside the callback, since visibility after the click wouldn't tell which came
        // first.
        visibleWhenOpened = settings.window()->isVisible();
        ++opened;
    };
    settings.show(SettingsPane::agents);
    paneOf<AgentSettings>(settings)->openConnectionsButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(visibleWhenOpened);
}

// Linux has no Dock, so the pane offers no switch for one; the setting is kept as it is stored.
TEST(GeneralSettings, DefaultsAndNoDockSwitch)
{
    PreferencesStore& store = SkelbrunePreferences::shared();
    Recorder recorder;
    const SettingsServices services = recorder.services();
    // Stored before the pane is made, so the check at the end would notice if building the pane
    // overwrote it.
    store.setValue("settings.showInDock", false);
    GeneralSettings pane(services);
    EXPECT_FALSE(pane.doubleOption()->isChecked());
    EXPECT_FALSE(pane.launchAtLogin()->isChecked());
    QStringList switches;
    for (const SettingsSwitch* toggle : pane.findChildren<SettingsSwitch*>()) {
        switches.append(toggle->accessibleName());
    }
    // findChildren follows the order in which children were added, so the joined text pins the set
    // of switches as well as their order.
    EXPECT_EQ(switches.join(" | ").toStdString(),
              "Launch at login | Open Agents with ⌃⌃ | Open panels on hover | Show agent lights on the notch");
    for (const QLabel* label : pane.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("Show in Skelbrune")) << label->text().toStdString();
    }
    EXPECT_FALSE(store.boolValue("settings.showInDock")) << "the stored setting is left alone";
}

TEST(GeneralSettings, ShortcutSwitchRecordsAndPosts)
{
    Recorder recorder;
    // Pretends the desktop can't watch keys everywhere, which is the condition for the note to
    // appear.
    recorder.global = false;
    const SettingsServices services = recorder.services();
    GeneralSettings pane(services);
    EXPECT_TRUE(pane.shortcutNote()->isHidden());
    // Turning the option on stores it and brings the note; turning it off below hides the note
    // again, although the desktop is still limited.
    pane.doubleOption()->click();
    EXPECT_TRUE(SkelbrunePreferences::shared().boolValue("settings.doubleOptionOpens"));
    EXPECT_FALSE(pane.shortcutNote()->isHidden());
    EXPECT_EQ(pane.shortcutNote()->text(), QString::fromUtf8("⌃⌃ works only in Skelbrune's own windows: this desktop "
                                                             "doesn't let apps watch keys everywhere."));
    pane.doubleOption()->click();
    EXPECT_TRUE(pane.shortcutNote()->isHidden());
    // The event carries the state after the click, so on comes first and off second.
    const QJsonObject on{{"setting", "double_option"}, {"on", true}};
    const QJsonObject off{{"setting", "double_option"}, {"on", false}};
    ASSERT_EQ(recorder.events.size(), 2);
    EXPECT_EQ(recorder.events[0], qMakePair(QStringLiteral("setting_changed"), on));
    EXPECT_EQ(recorder.events[1], qMakePair(QStringLiteral("setting_changed"), off));
    // One post for each change, off as well as on, so that listeners can also stop watching.
    EXPECT_EQ(recorder.shortcutPosts, 2);
}

TEST(GeneralSettings, RefusedAutostartShowsTheSystemSentence)
{
    Recorder recorder;
    const SettingsServices services = recorder.services();
    // The folder that holds the entry. A plain file at that path stops the folder from being made,
    // so enabling must fail.
    const QString autostart = QFileInfo(platform::LaunchAtLogin::desktopFilePath()).path();
    TestEnvironment::writeFile(autostart, "a plain file where the folder goes");
    GeneralSettings pane(services);
    pane.launchAtLogin()->click();
    EXPECT_FALSE(pane.launchAtLogin()->isChecked());
    EXPECT_TRUE(noteText(pane.loginProblem()).startsWith("Couldn't change this: ")) << noteText(pane.loginProblem()).toStdString();
    // Longer than the fixed opening words, so a reason follows; the reason itself comes from the
    // system and isn't compared.
    EXPECT_GT(noteText(pane.loginProblem()).size(), QString("Couldn't change this: ").size());

    // With the obstacle gone the same switch works on the next click, and the success clears the
    // old message.
    ASSERT_TRUE(QFile::remove(autostart));
    pane.launchAtLogin()->click();
    EXPECT_TRUE(pane.launchAtLogin()->isChecked());
    EXPECT_EQ(noteText(pane.loginProblem()), QString());
    EXPECT_TRUE(platform::LaunchAtLogin::isEnabled());
    pane.launchAtLogin()->click();
    EXPECT_FALSE(pane.launchAtLogin()->isChecked());
    // Turning it off removes the entry instead of leaving a disabled one.
    EXPECT_FALSE(QFile::exists(platform::LaunchAtLogin::desktopFilePath()));
}

TEST(LaunchAtLogin, EntryQuotesTheProgramAndHiddenTurnsItOff)
{
    const struct {
        QString program;
        QString exec;
    } cases[] = {
        {"/usr/bin/skelbrune", R"(Exec="/usr/bin/skelbrune")"},
        {"/opt/my app/skel", R"(Exec="/opt/my app/skel")"},
        {R"(/opt/a"b$c`d\e%f)", R"(Exec="/opt/a\\"b\\$c\\`d\\\\e%%f")"},
    };
    for (const auto& c : cases) {
        // Compares whole lines, so text before or after the command would fail.
        EXPECT_TRUE(platform::LaunchAtLogin::entryText(c.program).split('\n').contains(c.exec)) << c.exec.toStdString();
    }
    EXPECT_FALSE(platform::LaunchAtLogin::setEnabled(true, "relative/skelbrune"));
    // A line break in the path would end the Exec line and let the rest be read as another line of
    // the entry, so the path is refused.
    EXPECT_FALSE(platform::LaunchAtLogin::setEnabled(true, "/opt/a\nb"));
    // By the desktop entry standard, Hidden=true counts as deleted, so a file that exists isn't
    // enough to mean enabled.
    TestEnvironment::writeFile(platform::LaunchAtLogin::desktopFilePath(), "[Desktop Entry]\nHidden=true\n");
    EXPECT_FALSE(platform::LaunchAtLogin::isEnabled());
    TestEnvironment::writeFile(platform::LaunchAtLogin::desktopFilePath(), "[Desktop Entry]\nHidden=false\n");
    EXPECT_TRUE(platform::LaunchAtLogin::isEnabled());
}

TEST(NotificationSettings, BannersAskOncePreviewsAlwaysSound)
{
    PreferencesStore& store = SkelbrunePreferences::shared();
    Recorder recorder;
    const SettingsServices services = recorder.services();
    NotificationSettings pane(services);
    // Permission is tied to turning a banner on, not to looking at the pane.
    EXPECT_EQ(recorder.permissionRequests, 0) << "opening asks nothing";
    EXPECT_EQ(pane.bannersFooter()->text(), "Desktop notifications. Click one to open that agent.");
    EXPECT_FALSE(pane.bannerDone()->isChecked());
    pane.bannerDone()->click();
    EXPECT_TRUE(store.boolValue("settings.notifyDone"));
    EXPECT_EQ(recorder.permissionRequests, 1);
    pane.bannerDone()->click();
    EXPECT_FALSE(store.boolValue("settings.notifyDone"));
    EXPECT_EQ(recorder.permissionRequests, 1) << "off asks nothing";

    // Turns the finished sound off first, so the previews below show that they sound regardless of
    // the switch and leave it as it was.
    pane.soundFinished()->click();
    // The fallback is true, so a false result can come only from a stored value.
    EXPECT_FALSE(store.boolValue("settings.soundFinished", true));
    QTest::mouseClick(pane.previewFinished(), Qt::LeftButton);
    QTest::mouseClick(pane.previewNeedsYou(), Qt::LeftButton);
    EXPECT_EQ(recorder.previews, (QList<AgentSounds::Kind>{AgentSounds::Kind::finished, AgentSounds::Kind::needsYou}));
    EXPECT_FALSE(pane.soundFinished()->isChecked());
    // Positions mean nothing before the layout has run, so the pane gets a size and is shown
    // before they are compared.
    pane.resize(520, 480);
    pane.show();
    EXPECT_LT(pane.soundFinished()->mapTo(&pane, QPoint()).x(), pane.previewFinished()->mapTo(&pane, QPoint()).x())
        << "a sound row reads: title, switch, then its preview";

    // The services taken earlier read this flag through the recorder, so a pane built from them
    // now sees a desktop without a notification service.
    recorder.notificationService = false;
    NotificationSettings quiet(services);
    EXPECT_EQ(quiet.bannersFooter()->text(),
              "No notification service runs on this desktop, so Skelbrune only plays the sounds.");
}

TEST(NotificationSettings, ForcedPreviewsBothSoundWithinTheGuard)
{
    // Notes the kind of each sound that gets through and plays nothing.
    struct Player final : AgentSounds::Player {
        QList<AgentSounds::Kind> played;
        void play(AgentSounds::Kind kind, const QByteArray&) override { played.append(kind); }
    } player;
    // The clock stands still at 0, so both previews fall in the same instant, the case in which
    // repeats would be held back.
    AgentSounds sounds(player, [] { return 0.0; });
    Recorder recorder;
    SettingsServices services = recorder.services();
    // The second argument forces the sound; the pane's two clicks must reach the player because of
    // it.
    services.previewSound = [&sounds](AgentSounds::Kind kind) { sounds.play(kind, true); };
    NotificationSettings pane(services);
    QTest::mouseClick(pane.previewFinished(), Qt::LeftButton);
    QTest::mouseClick(pane.previewNeedsYou(), Qt::LeftButton);
    EXPECT_EQ(player.played.size(), 2);
}

TEST(AgentSettings, UnreadableClaudeSettingsSpringBack)
{
    Recorder recorder;
    const SettingsServices services = recorder.services();
    // JSON that breaks off after "hooks", written before the pane is built so that it meets the
    // unreadable settings from the start.
    TestEnvironment::writeFile(qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/settings.json", "{\"hooks\": ");
    AgentSettings pane(services, [] {});
    EXPECT_FALSE(pane.permissions()->isChecked());
    pane.permissions()->click();
    EXPECT_FALSE(pane.permissions()->isChecked());
    EXPECT_EQ(noteText(pane.permissionsError()),
              OutsideText::line("Claude Code's settings.json couldn't be read, so it wasn't changed."));
    // Asks whether the key exists at all, since a refused change must not store even a false.
    EXPECT_FALSE(SkelbrunePreferences::shared().contains("settings.claudePermissionsOff"));
    EXPECT_EQ(pane.permissionsError()->palette().color(QPalette::WindowText), Theme::palette.systemOrange.color());
}

// The switch turns the hook on and off in Claude Code's settings; a refused change shows why in orange
// and springs back, and the next change that succeeds takes the orange text away.
TEST(AgentSettings, TheSwitchChangesClaudeCodesSettingsAndASuccessClearsAnEarlierFailure)
{
    Recorder recorder;
    const SettingsServices services = recorder.services();
    const QString settings = qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/settings.json";
    // Looks for the hook's argument in the settings file itself, so the switch's own state isn't
    // taken as proof.
    const auto hookInstalled = [&] {
        return TestEnvironment::readFile(settings).contains("--permission-hook");
    };
    AgentSettings pane(services, [] {});
    ASSERT_FALSE(pane.permissions()->isChecked());

    pane.permissions()->click();
    EXPECT_TRUE(pane.permissions()->isChecked());
    EXPECT_TRUE(hookInstalled());
    EXPECT_EQ(noteText(pane.permissionsError()), "");
    // The preference is stored the other way round: the switch being on is kept as "off" = false.
    EXPECT_EQ(SkelbrunePreferences::shared().value("settings.claudePermissionsOff"), false);

    // Keeps the good contents, because the switch can be turned off properly only once they are
    // back in place.
    const QByteArray installed = TestEnvironment::readFile(settings);
    TestEnvironment::writeFile(settings, "{\"hooks\": ");
    pane.permissions()->click();
    // The switch was on before the refused click, so springing back means on; in the test above it
    // meant off.
    EXPECT_TRUE(pane.permissions()->isChecked()) << "refused: it springs back";
    EXPECT_EQ(noteText(pane.permissionsError()),
              OutsideText::line("Claude Code's settings.json couldn't be read, so it wasn't changed."));

    // Restores the readable file with the hook still in it, so this click has something to remove.
    TestEnvironment::writeFile(settings, installed);
    pane.permissions()->click();
    EXPECT_FALSE(pane.permissions()->isChecked());
    EXPECT_FALSE(hookInstalled());
    EXPECT_EQ(noteText(pane.permissionsError()), "") << "the success takes the failure's words away";
    EXPECT_EQ(SkelbrunePreferences::shared().value("settings.claudePermissionsOff"), true);
}

TEST(AgentSettings, SnippetWritesTheUsageFileTheHubReads)
{
    Recorder recorder;
    const SettingsServices services = recorder.services();
    {
        // Built while no usage has been written, so it offers the snippet. The second pane below
        // is built after the command has run.
        AgentSettings pane(services, [] {});
        EXPECT_EQ(pane.claudeUsage()->text(), "Not connected");
        ASSERT_NE(pane.copyButton(), nullptr);
        pane.copyButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), AgentSettings::statusLineSnippet());
        EXPECT_EQ(pane.copyButton()->text(), "Copied");
    }
    // The snippet is one member to paste into an existing object, so braces are added to make it a
    // document that parses.
    const QJsonDocument settings = QJsonDocument::fromJson("{" + AgentSettings::statusLineSnippet().toUtf8() + "}");
    ASSERT_TRUE(settings.isObject());
    const QString command = settings["statusLine"]["command"].toString();
    QProcess shell;
    // Runs the command for real through a shell with JSON on its input, which also tests the
    // quoting in the snippet.
    shell.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(shell.waitForStarted());
    shell.write(R"({"model":"x"})");
    // Ends the input; a command that reads to the end would otherwise keep waiting until
    // waitForFinished() gives up.
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    QFile usage(platform::applicationSupportPath("usage/claude.json"));
    ASSERT_TRUE(usage.open(QIODevice::ReadOnly));
    // The bytes must arrive unchanged, with no line break added.
    EXPECT_EQ(usage.readAll(), R"({"model":"x"})");

    AgentSettings connected(services, [] {});
    // The written usage is what turns the pane to connected, and the snippet's button is then left
    // out altogether.
    EXPECT_EQ(connected.claudeUsage()->text(), "Connected via status line");
    EXPECT_EQ(connected.copyButton(), nullptr);
}

TEST(AboutSettings, VersionUpdatesAndTheAccountSection)
{
    Recorder recorder;
    SettingsServices services = recorder.services();
    {
        // With updates, accounts and analytics all off, the update button isn't made and the foot
        // takes no height.
        AboutSettings pane(services);
        EXPECT_EQ(pane.version()->text(), "Version development");
        EXPECT_EQ(pane.checkForUpdates(), nullptr);
        EXPECT_EQ(pane.account()->height(), 0);
    }
    // The replaced services affect the panes built from here on.
    int checks = 0;
    services.version = [] { return QStringLiteral("2.3"); };
    services.updatesConfigured = [] { return true; };
    services.checkForUpdates = [&checks] { ++checks; };
    services.analyticsAvailable = [] { return true; };
    AboutSettings pane(services);
    EXPECT_EQ(pane.version()->text(), "Version 2.3");
    ASSERT_NE(pane.checkForUpdates(), nullptr);
    pane.checkForUpdates()->click();
    EXPECT_EQ(checks, 1);
    // The section may grow to 170 points as soon as analytics alone is available.
    EXPECT_EQ(pane.account()->maximumHeight(), 170);
    ASSERT_NE(pane.account()->shareUsage(), nullptr);
    // Sharing starts on, and the preference again holds the opposite: switching it off stores
    // true.
    EXPECT_TRUE(pane.account()->shareUsage()->isChecked());
    pane.account()->shareUsage()->click();
    EXPECT_EQ(SkelbrunePreferences::shared().value("settings.analyticsOff"), true);
    pane.account()->shareUsage()->click();
    EXPECT_EQ(SkelbrunePreferences::shared().value("settings.analyticsOff"), false);

    // Declared before the pane that uses it, because the service hands out a reference to this
    // account.
    MemorySecretStore secrets;
    Account account(secrets);
    services.analyticsAvailable = [] { return false; };
    services.accountAvailable = [] { return true; };
    services.account = [&account]() -> Account& { return account; };
    AboutSettings signedOut(services);
    EXPECT_EQ(signedOut.account()->maximumHeight(), 170);
    // Accounts without analytics keep the section but not the sharing switch; either one is enough
    // to open it up.
    EXPECT_EQ(signedOut.account()->shareUsage(), nullptr);
}

// The account rows follow the account: the sign-in buttons while nobody is signed in, who is signed in
// and "Sign out" once someone is, and the buttons again after "Sign out".
TEST(AccountAndPrivacy, RowsFollowSignInAndSignOut)
{
    LocalHttpServer backend;
    // Only the token refresh brings back a user; any other request, such as one sent on signing
    // out, gets an empty 204.
    backend.setHandler([](const LocalHttpServer::Request& request) -> LocalHttpServer::Response {
        if (request.target == "/auth/v1/token?grant_type=refresh_token") {
            return {200, R"({"access_token":"a","refresh_token":"r2","user":{"id":"u","email":"ada@example.com"}})",
                    "application/json"};
        }
        return {204, {}, "application/json"};
    });
    // Set before the account is made, with the address the local server has just been given.
    qputenv("SKELBRUNE_BACKEND_URL", backend.url().toString().toUtf8());
    qputenv("SKELBRUNE_BACKEND_KEY", "anon-key");
    MemorySecretStore secrets;
    // The stored token from which restore() signs in.
    secrets.secrets.insert({"Skelbrune", "supabase.refresh"}, "r1");
    Account account(secrets);
    Recorder recorder;
    SettingsServices services = recorder.services();
    services.accountAvailable = [] { return true; };
    services.account = [&account]() -> Account& { return account; };
    // Made while nobody is signed in, so the later checks prove that the rows follow the account
    // and don't just show how it stood when they were built.
    AccountAndPrivacy rows(services);
    // Finds hidden buttons too, and gives null if no button has that text.
    const auto button = [&](const QString& text) -> QPushButton* {
        for (QPushButton* found : rows.findChildren<QPushButton*>()) {
            if (found->text() == text) {
                return found;
            }
        }
        return nullptr;
    };
    // The rows are never put on screen, so isVisible() would be false for all of them.
    // isVisibleTo() asks whether the widget would show if they were, and a missing widget counts
    // as not shown.
    const auto shown = [&](QWidget* widget) { return widget && widget->isVisibleTo(&rows); };
    // The button exists from the start and is merely hidden, so the rows change by visibility.
    ASSERT_NE(button("Sign out"), nullptr);
    EXPECT_TRUE(shown(button("Sign in with Apple")));
    EXPECT_TRUE(shown(button("Sign in with Google")));
    EXPECT_FALSE(shown(button("Sign out")));

    // Returns once the sign-in has finished; the rows must have changed by then without further
    // waiting.
    QCoro::waitFor(account.restore());
    ASSERT_TRUE(account.user().has_value());
    EXPECT_TRUE(shown(button("Sign out")));
    EXPECT_TRUE(shown(rows.signedInAs()));
    EXPECT_EQ(rows.signedInAs()->text(), OutsideText::line("ada@example.com"));
    EXPECT_FALSE(shown(button("Sign in with Apple")));

    button("Sign out")->click();
    // Checked straight after the click: the user is dropped and the buttons return without waiting
    // for the server to answer.
    EXPECT_FALSE(account.user().has_value());
    EXPECT_TRUE(shown(button("Sign in with Apple")));
    EXPECT_TRUE(shown(button("Sign in with Google")));
    EXPECT_FALSE(shown(button("Sign out")));
}

TEST(AccountAndPrivacy, SignedInAsShowsTheEmailElseTheNameElseYou)
{
    // The email wins over the name, and a value that is empty counts the same as one left out,
    // which is why the last two cases both give "you".
    const struct {
        Account::User user;
        QString shown;
    } cases[] = {
        {{"1", "ada@example.com", "Ada", {}}, QString::fromUtf8("ada@example.com")},
        {{"1", {}, "Ada", {}}, QString::fromUtf8("Ada")},
        {{"1", "", "", {}}, "you"},
        {{"1", {}, {}, {}}, "you"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountAndPrivacy::shownName(c.user), c.shown);
    }
}
