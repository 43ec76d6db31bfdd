/*
 * Runs the app against a fake desktop, a manual clock and a local HTTP server, then checks the
 * analytics events the server receives. The steps follow one order: environment and preferences,
 * launch, agents, then the user's actions. Each action that counts adds one event to the batch,
 * and the flush sends them for comparison by position, so moving an action means moving its
 * expected row.
 */
#include "app/AppDelegate.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Analytics.h"
#include "services/SkelbruneModel.h"
#include "settings/SkelbruneSetting.h"
#include "support/FakeWindowSystem.h"
#include "support/HubSources.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"

#include "support/AgentRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

HerdrAgent agent(const QString& pane, const QString& provider) { return AgentRows::pane("main", pane, provider); }

} // namespace

// The shell's product events: what opens the list and conversations, the shortcut and the daily report.
TEST(ShellEvents, OpeningsAndTheDailyReport)
{
    LocalHttpServer server;
    // Address and key are in place before the reset and the launch, so the events recorded from
    // then on reach the local server.
    qputenv("SKELBRUNE_ANALYTICS_URL", server.url().toString().toUtf8());
    qputenv("SKELBRUNE_ANALYTICS_KEY", "shell-events-key");
    Analytics::reset();
    PreferencesStore& preferences = SkelbrunePreferences::shared();
    preferences.registerDefaults(SkelbruneSetting::defaults());
    preferences.setValue(QStringLiteral("onboarding.done"), true);
    preferences.setValue(QStringLiteral("settings.openOnHover"), true);

    ManualClock clock;
    FakeWindowSystem windows{1920, 1080, 25};
    AppDelegate delegate({QStringLiteral("skelbrune"), QStringLiteral("--events")}, windows, QuietServices::make());
    delegate.applicationDidFinishLaunching();
    const HerdrAgent local = agent(QStringLiteral("1"), QStringLiteral("Claude"));
    // Set before the clock moves: the expected app_opened counts one claude and one codex, and
    // both list openings report 2 agents.
    HubSources::setAgents(delegate.model().herdr(), {local, agent(QStringLiteral("2"), QStringLiteral("Codex"))});
    clock.advance(8s);

    delegate.setRailRevealed(true);
    delegate.scheduleHoverPreview(PanelTab::agents);
    clock.advance(90ms);
    ASSERT_TRUE(delegate.model().isPanelVisible());
    // Hidden first, so that showPanel opens the list anew and yields the second
    // agents_list_opened, with "click" where the hover gave "hover".
    delegate.hidePanel();
    delegate.showPanel(PanelTab::agents);
    delegate.hoverLiveAgent(local, true);
    clock.advance(60ms);
    ASSERT_TRUE(delegate.livePreview()) << "a preview records nothing";
    HerdrAgent remote = agent(QStringLiteral("3"), QStringLiteral("Codex"));
    remote.machine = HerdrMachine{QStringLiteral("m1"), QStringLiteral("Build box"), QStringLiteral("build"), {}};
    delegate.openLiveAgent(remote, false);
    delegate.openLiveAgent(local, false);
    // A provider outside the known names is expected as "other", so its own name stays out of the
    // event.
    delegate.openLiveAgent(agent(QStringLiteral("4"), QStringLiteral("acme-internal-bot")), false);
    delegate.optionShortcut().fire();

    Analytics::flush();
    ASSERT_TRUE(server.waitForRequests(1));
    QList<QJsonObject> events;
    // The batches of all requests are joined in order of arrival, so the check holds however the
    // events were split.
    for (const auto& request : server.requests()) {
        for (const QJsonValue& event : QJsonDocument::fromJson(request.body).object().value("batch").toArray()) {
            events << event.toObject();
        }
    }
    const struct {
        const char* event;
        QJsonObject properties;
    } expected[] = {
        {"app_opened", {{"agents_claude", 1}, {"agents_codex", 1}}},
        {"agents_list_opened", {{"how", "hover"}, {"agents", 2}}},
        {"agents_list_opened", {{"how", "click"}, {"agents", 2}}},
        {"conversation_opened", {{"agent", "codex"}, {"remote", true}}},
        {"conversation_opened", {{"agent", "claude"}, {"remote", false}}},
        {"conversation_opened", {{"agent", "other"}, {"remote", false}}},
        {"shortcut_used", {}},
    };
    // Stops before the loop indexes past the end, and catches an extra event, such as one from the
    // preview.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].event);
        EXPECT_EQ(events[qsizetype(i)]["event"].toString(), QLatin1String(expected[i].event));
        const QJsonObject properties = events[qsizetype(i)]["properties"].toObject();
        // Only the listed properties are compared: a missing one fails as undefined, an additional
        // one passes, and shortcut_used is checked by name alone.
        for (auto it = expected[i].properties.begin(); it != expected[i].properties.end(); ++it) {
            EXPECT_EQ(properties.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    qunsetenv("SKELBRUNE_ANALYTICS_URL");
    qunsetenv("SKELBRUNE_ANALYTICS_KEY");
}
