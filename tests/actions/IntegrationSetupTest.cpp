/*
 * Runs integration checks and installs against a fake herdr program whose replies are scripted and
 * whose calls are logged. A check reads lines of name and state into a list, and installs and
 * recommendations then work from that list, so the tests run a check first. The work is
 * asynchronous: a test starts it, waits until the client is no longer busy, then reads the list,
 * the message and the logged calls. Failed checks must leave the previous list in place.
 */
#include "actions/IntegrationSetup.h"
#include "hub/HerdrClient.h"
#include "model/HerdrIntegration.h"

#include "support/AgentRows.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

namespace {

// Expected when the status output holds no line that can be read as a name and a state.
const QString unrecognized =
    "This Herdr version returned an unrecognized integration status. See the integration guide.";

const QStringList status{"integration", "status"};

// Builds the arguments expected in the log; the tests do not run this command themselves.
QStringList install(const QString& target) { return {"integration", "install", target}; }

} // namespace

class Integrations : public testing::Test {
protected:
    IntegrationSetup& setup() { return *hub.integrationSetup(); }
    // Runs the event loop until the running check or install has ended.
    bool idle() { return waitUntil([&] { return !hub.integrationBusy(); }); }

    // Declared before the client so that the fake program is in place when the client is built and
    // outlasts it.
    HerdrOnPath herdr;
    HerdrClient hub;
};

TEST_F(Integrations, CheckPublishesTheStatusOrItsFailure)
{
    // Replies are used in order: the first check gets the two status lines, the second gets the
    // error.
    herdr.fake.setScenario({{"integration status",
                             sequence({textReply("claude: current (1.4)\ncodex: not installed\n"),
                                       QJsonObject{{"error", "Herdr could not read its hooks."}}})}});
    QSignalSpy busy(&hub, &HerdrClient::integrationBusyChanged);
    setup().checkIntegrations();
    EXPECT_TRUE(hub.integrationBusy());
    setup().checkIntegrations();  // ignored while busy
    ASSERT_TRUE(idle());
    // One change to busy and one back. A second check that was not ignored would show up here or
    // in the call count.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(herdr.callsOf(status), 1);
    // Each line splits at the colon, so "claude: current (1.4)" becomes claude with the state
    // "current (1.4)".
    const QList<HerdrIntegration> read{{"claude", "current (1.4)"}, {"codex", "not installed"}};
    EXPECT_EQ(setup().integrations(), read);
    EXPECT_EQ(setup().message(), std::nullopt);

    setup().checkIntegrations();
    ASSERT_TRUE(idle());
    EXPECT_EQ(setup().integrations(), read) << "a failed check keeps the last status";
    EXPECT_EQ(setup().message(), "Herdr could not read its hooks.");
}

TEST_F(Integrations, ConnectingChecks)
{
    herdr.fake.setScenario({{"integration status", textReply("claude: current (1)\n")}});
    // No explicit check follows; connecting alone has to fill the list.
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return !setup().integrations().isEmpty(); }));
    hub.disconnect(HerdrClient::Reconnect::keep);
}

TEST_F(Integrations, NothingStartsWithoutAProgram)
{
    // The fake is still available, so zero calls also shows that a missing configured program is
    // not replaced by another one.
    hub.setExecutablePath(TestEnvironment::path("missing/herdr"));
    setup().checkIntegrations();
    EXPECT_FALSE(hub.integrationBusy());
    EXPECT_EQ(herdr.fake.calls().size(), 0);
}

TEST_F(Integrations, InstallReportsEachOutcome)
{
    // Lists all three names used as targets below, because an install is refused for a name the
    // last check did not report.
    const QJsonObject before = textReply("claude: not installed\ncodex: outdated (1.2)\npi: needs repair (x)\n");
    const struct {
        const char* name;
        QStringList targets;
        QJsonObject installCodex;
        QJsonObject after;
        QString message;
    } cases[] = {
        {"all current", {"claude", "codex"}, textReply("ok"), textReply("claude: current (2)\ncodex: current (2)\n"),
         "Integrations installed. Existing agents may need to be resumed or restarted in Herdr to load their hooks. "
         "Live links appear after they report their session."},
        {"a failed install stays failing though listed current", {"pi", "codex", "claude", "codex"},
         QJsonObject{{"error", "no"}}, textReply("claude: current (2)\ncodex: current (2)\npi: outdated (2)\n"),
         "Setup needs attention: codex, pi. Check provider installation and configuration, then retry."},
        {"status fails afterwards", {"claude"}, textReply("ok"), textReply("nothing useful\n"),
         "Setup ran, but verification failed: " + unrecognized},
    };
    // In the second case, codex is reported because its install failed, even though the later
    // status calls it current. pi installed without error but is still outdated, so it is reported
    // too. claude passes both tests. codex was requested twice but is named once.
    for (const auto& c : cases) {
        herdr.fake.setScenario({{"integration status", sequence({before, c.after})},
                                {"integration install claude", textReply("ok")},
                                {"integration install pi", textReply("ok")},
                                {"integration install codex", c.installCodex}});
        // Each case needs its replies to start again from before, so the fake's counts from the
        // previous case are removed.
        QFile::remove(herdr.fake.logPath() + ".counts");
        setup().checkIntegrations();
        ASSERT_TRUE(idle()) << c.name;
        // The log keeps growing across cases, so this offset separates the install run from
        // earlier calls and from the check just made.
        const int callsBefore = int(herdr.fake.calls().size());

        setup().installIntegrations(c.targets);
        ASSERT_TRUE(idle()) << c.name;
        EXPECT_EQ(setup().message(), c.message) << c.name;
        // One install per name given, in order, then one status.
        QStringList ran;
        for (const QJsonObject& call : herdr.fake.calls().mid(callsBefore)) {
            ran << call.value("arguments").toVariant().toStringList().join(' ');
        }
        QStringList expected;
        // Duplicates are not merged: pi, codex, claude, codex gives four installs and then one
        // status, five calls in all.
        for (const QString& target : c.targets) {
            expected << install(target).join(' ');
        }
        expected << status.join(' ');
        EXPECT_EQ(ran, expected) << c.name;
        if (QString(c.name) == "status fails afterwards") {
            // The first entry is claude. Its install succeeded, but with no readable status
            // afterwards the state from the earlier check stays.
            EXPECT_EQ(setup().integrations().first().state, "not installed") << "kept after a failed status";
        } else {
            EXPECT_TRUE(setup().integrations().first().state.startsWith("current (")) << c.name;
        }
    }
}

TEST_F(Integrations, InstallRefusesNamesItDoesNotList)
{
    // The catch-all reply lets an unwanted install succeed and be logged, so the final count would
    // reveal it.
    herdr.fake.setScenario({{"integration status", textReply("claude: not installed\n")}, {"*", textReply("ok")}});
    setup().checkIntegrations();
    ASSERT_TRUE(idle());
    // One unlisted name rejects the whole request, even beside the valid claude. This also keeps
    // an option such as --force from being passed on as a target.
    for (const QStringList& targets : {QStringList{}, QStringList{"codex"}, QStringList{"claude", "gemini"},
                                       QStringList{"claude", "--force"}}) {
        setup().installIntegrations(targets);
        EXPECT_FALSE(hub.integrationBusy()) << targets.join(',').toStdString();
    }
    // The single call is the initial check.
    EXPECT_EQ(herdr.fake.calls().size(), 1);
}

TEST_F(Integrations, RecommendationsFollowTheRunningAgents)
{
    herdr.fake.setScenario({{"integration status", textReply("claude: not installed\ncodex: current (1)\n"
                                                        "pi: needs repair (x)\ndroid: outdated (1)\nkimi: not installed\n")}});
    setup().checkIntegrations();
    ASSERT_TRUE(idle());
    // With no agents, only integrations needing repair or an update are recommended. Those not
    // installed, claude and kimi, are left out.
    EXPECT_EQ(setup().recommendedIntegrations(), QStringList({"pi", "droid"}));

    HubSources::setAgents(hub, {AgentRows::pane("default", "1", "Claude"), AgentRows::pane("default", "2", "codex"),
                   AgentRows::pane("default", "3", "pi")});
    // A running Claude agent brings in claude, matched despite the capital letter. codex stays out
    // because it is current, and kimi because no such agent runs. The order is that of the status
    // output, and no new check was needed.
    EXPECT_EQ(setup().recommendedIntegrations(), QStringList({"claude", "pi", "droid"}));
}
