/*
 * Checks the settings card of the panel: the short texts that sum up accounts, usage and
 * preferences, the effect of clicking its rows, and the labels a screen reader speaks. The card is
 * built from a model, a width, a close callback and a set of actions; lambdas here append to local
 * lists or raise counters, rows are found by title and clicked, and the records are compared.
 * Preferences live in one shared store, so checks of default texts need the keys they read to be
 * unset, and values written by one test must not reach the next.
 */
#include "preferences/SkelbrunePreferences.h"
#include "rail/SkelbruneView.h"
#include "services/SkelbruneModel.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsSummary.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Catches the pages the card opens in the browser, noting whether the panel was closed by then.
class BrowserCatcher final : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by the slot name "open", so renaming the slot would leave https pages
    // uncaught without a build error.
    BrowserCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // Hands https pages back to the desktop once the catcher goes out of scope.
    ~BrowserCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> opened;
    // -1 stands for "no page opened, or no counter watched", which keeps it apart from a real
    // count of 0.
    int closesBefore = -1;
    // Borrowed from the test, which must keep the counter alive while pages can open.
    const int* closes = nullptr;
public slots:
    void open(const QUrl& url)
    {
        opened.append(url);
        // Copies the count at the moment the page opens, so a close that comes later can't pass
        // for an earlier one.
        closesBefore = closes ? *closes : -1;
    }
};

UsageWindow window(int remaining, std::optional<int> minutes)
{
    UsageWindow w;
    w.title = QStringLiteral("w");
    w.remaining = remaining;
    w.minutes = minutes;
    return w;
}

} // namespace

TEST(SettingsSummary, Texts)
{
    using C = ConnectionState;
    using P = AgentProvider;
    // An empty map and two missing agents both read as still checking. An account that needs
    // sign-in wins over one that works, and when both need it the text names Codex alone. A
    // missing agent is left out beside a working one.
    const struct {
        std::map<AgentProvider, ConnectionState> connections;
        QString text;
    } accounts[] = {
        {{}, QString::fromUtf8("Checking…")},
        {{{P::codex, C::missing}, {P::claude, C::missing}}, QString::fromUtf8("Checking…")},
        {{{P::codex, C::subscription}, {P::claude, C::otherAccount}}, "Claude needs sign-in"},
        {{{P::codex, C::disconnected}, {P::claude, C::disconnected}}, "Codex needs sign-in"},
        {{{P::codex, C::subscription}, {P::claude, C::subscription}}, QString::fromUtf8("Codex · Claude")},
        {{{P::codex, C::missing}, {P::claude, C::subscription}}, "Claude"},
    };
    for (const auto& c : accounts) {
        EXPECT_EQ(SettingsSummary::accounts(c.connections), c.text) << c.text.toStdString();
    }

    // Limits of 300 minutes (5 hours) and 10080 minutes (7 × 24 × 60, one week), with 80 and 62
    // percent left.
    ProviderUsage codex{"codex", "Codex", {}, {window(80, 300), window(62, 10080)}, {}};
    ProviderUsage empty{"claude", "Claude", {}, {}, {}};
    EXPECT_EQ(SettingsSummary::usage({}), "Not reported");
    EXPECT_EQ(SettingsSummary::usage({empty}), "Not reported");
    // The provider without windows is passed over, and the week's 62 is taken rather than the 80
    // listed before it.
    EXPECT_EQ(SettingsSummary::usage({empty, codex}), "Codex 62%") << "the weekly window, though not first";

    // Without a version the build number is ignored; with a version but no build number, the
    // number falls back to 1.
    EXPECT_EQ(SettingsSummary::version("", "7"), "Development build");
    EXPECT_EQ(SettingsSummary::version("2.3", "1"), "2.3 (1)");
    EXPECT_EQ(SettingsSummary::version("2.3", ""), "2.3 (1)");

    PreferencesStore& store = SkelbrunePreferences::shared();
    // Nothing has been written yet, so these two lines pin the defaults.
    EXPECT_EQ(SettingsSummary::look(store), QString::fromUtf8("Hover · Lights · Sounds on"));
    EXPECT_EQ(SettingsSummary::notifications(store), "Needs you");
    for (const char* key : {"settings.openOnHover", "settings.notchLights", "settings.soundFinished",
                            "settings.soundNeedsYou", "settings.notifyNeedsYou"}) {
        store.setValue(QLatin1String(key), false);
    }
    EXPECT_EQ(SettingsSummary::look(store), QString::fromUtf8("Click · Silent"));
    EXPECT_EQ(SettingsSummary::notifications(store), "Off");
    // One of the two sounds is enough for "Sounds on"; the finished sound is still off here.
    store.setValue("settings.soundNeedsYou", true);
    store.setValue("settings.notifyDone", true);
    EXPECT_EQ(SettingsSummary::look(store), QString::fromUtf8("Click · Sounds on"));
    EXPECT_EQ(SettingsSummary::notifications(store), "Done");
}

TEST(SettingsCard, ActionsReachTheShell)
{
    SkelbruneModel model(false);
    QList<PanelTab> pages;
    QList<double> hidden;
    QList<SettingsPane> panes;
    int closes = 0;
    int quits = 0;
    model.onShowPanel = [&pages](PanelTab tab) { pages.append(tab); };
    model.onHideFor = [&hidden](double seconds) { hidden.append(seconds); };
    SettingsCardActions actions;
    actions.showSettings = [&panes](SettingsPane pane) { panes.append(pane); };
    actions.quit = [&quits] { ++quits; };
    actions.version = "2.3";
    actions.buildNumber = "1";
    actions.feedbackURL = "https://feedback.invalid/skelbrune";
    SettingsCard card(model, 400, [&closes] { ++closes; }, actions);
    EXPECT_EQ(card.size(), QSize(416, 496));
    EXPECT_EQ(card.versionText(), "2.3 (1)");
    EXPECT_EQ(card.value("Notifications"), "Needs you");

    card.line("Hide for 2 hours")->click();
    // 2 × 3600 seconds.
    EXPECT_EQ(hidden, QList<double>{7200});
    card.line("Usage")->click();
    EXPECT_TRUE(model.showingUsage());
    card.line("New session")->click();
    EXPECT_FALSE(model.showingUsage());
    EXPECT_TRUE(model.showingNewSession());
    card.line("Accounts")->click();
    // Usage and New session both ask for the agents tab; the model's showing flags, checked above,
    // tell them apart.
    EXPECT_EQ(pages, (QList<PanelTab>{PanelTab::agents, PanelTab::agents, PanelTab::connections}));
    card.line("Look & sound")->click();
    card.line("Notifications")->click();
    EXPECT_EQ(panes, (QList<SettingsPane>{SettingsPane::general, SettingsPane::notifications}));

    // Attached after the earlier clicks, so changes they caused aren't counted.
    QSignalSpy probed(&model, &SkelbruneModel::connectionsChanged);
    card.line("Refresh agents and accounts")->click();
    EXPECT_GE(probed.count(), 1) << "the sign-ins are probed again";

    BrowserCatcher browser;
    browser.closes = &closes;
    card.line("Send feedback")->click();
    ASSERT_EQ(browser.opened, QList<QUrl>{QUrl("https://feedback.invalid/skelbrune")});
    // Exactly 1 also shows that none of the rows clicked earlier used the close callback.
    EXPECT_EQ(browser.closesBefore, 1) << "the panel closes before the page opens";

    QTest::keyClick(&card, Qt::Key_Escape);
    card.closeButton()->click();
    // One close each from the feedback row, Escape and the close button.
    EXPECT_EQ(closes, 3);
    card.line("Quit Skelbrune")->click();
    EXPECT_EQ(quits, 1);

    actions.version.clear();
    actions.feedbackURL.clear();
    // Built anew from the emptied actions; without a feedback address the row isn't made, so the
    // lookup gives null.
    SettingsCard development(model, 400, [] {}, actions);
    EXPECT_EQ(development.versionText(), "Development build");
    EXPECT_EQ(development.line("Send feedback"), nullptr) << "no feedback page in this build";
}

TEST(SettingsCard, TabFourShowsTheCard)
{
    SkelbruneModel model(false);
    SkelbruneView view(model, [] {});
    EXPECT_EQ(view.settingsCard(), nullptr);
    // The view follows the model within the call: the card is there right after the tab is set and
    // gone right after it changes.
    model.setSelectedTab(PanelTab::settings);
    ASSERT_NE(view.settingsCard(), nullptr);
    model.setSelectedTab(PanelTab::agents);
    EXPECT_EQ(view.settingsCard(), nullptr);
}

#include "SettingsCardTest.moc"

// A screen reader must hear the value the row shows now, not the one it showed when the card opened.
TEST(SettingsCard, TheSpokenLabelFollowsTheValue)
{
    PreferencesStore& store = SkelbrunePreferences::shared();
    // Both keys are written first, so the starting label doesn't hang on the defaults.
    store.setValue("settings.notifyNeedsYou", true);
    store.setValue("settings.notifyDone", false);
    SkelbruneModel model(false);
    SettingsCard card(model, 400, [] {}, SettingsCardActions{});
    QAbstractButton* row = card.line("Notifications");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "Notifications, Needs you");
    // The same row object is asked again after each write, so the card has to update its label in
    // place.
    store.setValue("settings.notifyNeedsYou", false);
    EXPECT_EQ(row->accessibleName(), "Notifications, Off");
    store.setValue("settings.notifyDone", true);
    EXPECT_EQ(row->accessibleName(), "Notifications, Done");
}
