/*
 * Drives HerdrClient's choice of a session, and its launch of the background one, against a fake
 * herdr program and a hand-moved clock. A launch test scripts replies by command line, begins with
 * connectManaged or ensureSession, then takes turns between waiting for a count in the fake's log
 * and advancing the clock by one pause. With listServers set, the list also shows servers the fake
 * runs, so a launched one turns up later. Gates hold replies back to fix the order of events. The
 * clock may move only once a pause is scheduled, or the step is lost.
 */
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "platform/ProcessRunner.h"
#include "support/HerdrTestKit.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>

using namespace std::chrono_literals;
using namespace HerdrTestKit;

namespace {

const QStringList serverArguments{"--session", "skelbrune", "server"};
const QString stillStarting =
    "Herdr is still starting. Connect again to check it; the server will not be launched twice.";
const QString couldNotStart =
    "Herdr could not start its background session. Check the installed Herdr version and its server log.";

QJsonObject runningSessions(const QStringList& names)
{
    QList<Session> sessions;
    for (const QString& name : names) {
        sessions.append({name, ""});
    }
    return reply(sessionList(sessions));
}

// The session list as the fake Herdr serves it: the listed sessions plus the servers it runs.
QJsonObject listingServers() { return {{"stdout", QJsonObject{{"sessions", QJsonArray{}}}}, {"listServers", true}}; }

// The fake Herdr program in a folder of its own, chosen as the hub's program; PATH holds no Herdr.
class HerdrInToolsFolder {
public:
    HerdrInToolsFolder() : folder(TestEnvironment::path("tools/bin"))
    {
        QDir().mkpath(folder);
        QFile::link(fake.program(), program());
        QDir().mkpath(TestEnvironment::path("bin"));
        path.set("PATH", TestEnvironment::path("bin"));
        // The tests expect absolute counts, such as exactly 31 readings, so a log carried over
        // from another case would spoil them. The empty suffix removes the log itself.
        for (const char* suffix : {"", ".counts", ".servers"}) {
            QFile::remove(fake.logPath() + suffix);  // an earlier case's
        }
    }
    ~HerdrInToolsFolder()
    {
        // The background session outlives the hub by design; the test ends the ones still serving.
        for (const QJsonObject& call : fake.calls()) {
            const qint64 pid = call.value("pid").toInteger();
            QFile commandLine(QString("/proc/%1/cmdline").arg(pid));
            if (call.value("arguments").toVariant().toStringList() == serverArguments
                && commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().endsWith("skelbrune\0server\0")) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
            }
        }
    }
    [[nodiscard]] QString program() const { return folder + "/herdr"; }
    [[nodiscard]] int callsOf(const QStringList& arguments) const { return fake.callsOf(arguments); }

    QString folder;
    FakeHerdr fake;
    ScopedEnvironment path;
};

// An ensureSession under way; its result once it has one.
class Choosing {
public:
    explicit Choosing(HerdrClient& hub) : m_result(std::make_shared<std::optional<Result<QString>>>())
    {
        // The task returned by keep is dropped; its coroutine runs on alone and fills the slot,
        // which it shares with this object.
        keep(hub.ensureSession(), m_result);
    }
    [[nodiscard]] bool done() const { return m_result->has_value(); }
    [[nodiscard]] bool finish() const { return waitUntil([&] { return done(); }); }
    // Dereferences the slot without a check, so done() must be true first. The prefix lets one
    // text column stand for both results: a chosen session against a bare error message.
    [[nodiscard]] QString outcome() const
    {
        const Result<QString>& result = **m_result;
        return result ? "session " + *result : result.error();
    }

private:
    // Being static and taking its parameters by value, the coroutine keeps its own task and slot
    // and does not touch the Choosing object, which may be gone when the answer comes.
    static QCoro::Task<> keep(QCoro::Task<Result<QString>> task, std::shared_ptr<std::optional<Result<QString>>> slot)
    {
        *slot = co_await std::move(task);
    }
    std::shared_ptr<std::optional<Result<QString>>> m_result;
};

// The start waits between two readings: no reading runs and its pause is what falls due next.
bool isPausing(const ManualClock& clock)
{
    // The launched server does not count as live, as the tests see a pause while it still runs.
    // Comparing nextDue with exactly 250 ms from now shows that the new pause is already scheduled
    // and that nothing else falls due before it.
    return platform::ProcessRunner::liveCount() == 0 && clock.nextDue() == clock.now().addMSecs(250);
}

// Runs the waiting start's readings: after each reading that does not show the session, its pause.
void pauseAfterReadings(ManualClock& clock, const HerdrInToolsFolder& herdr, int from, int to)
{
    // Both ends are included: 2 to 31 makes thirty pauses, or 7.5 s on the clock. The count is
    // compared for equality, so an extra reading fails too. A failed ASSERT returns from this
    // helper alone.
    for (int reading = from; reading <= to; ++reading) {
        ASSERT_TRUE(waitUntil([&] { return herdr.callsOf(listSessions) == reading; })) << "reading " << reading;
        ASSERT_TRUE(waitUntil([&] { return isPausing(clock); }));
        clock.advance(250ms);
    }
}

} // namespace

TEST(HerdrClientManaged, SessionChoice)
{
    // Without an override, default wins over skelbrune, and skelbrune over other names; a single
    // other session is taken, while two of them need a choice by the user. Blanks and a line end
    // around an override do not count, and the session it names must be running.
    const struct {
        const char* name;
        QJsonObject sessionList;
        QString sessionOverride;
        QString outcome;
        bool program = true;
    } cases[] = {
        {"default first", runningSessions({"default", "skelbrune", "work"}), "", "session default"},
        {"then the background session", runningSessions({"skelbrune", "work"}), "", "session skelbrune"},
        {"the only one", runningSessions({"work"}), "", "session work"},
        {"two others", runningSessions({"alpha", "beta"}), "", "Choose a Herdr session in Advanced before continuing."},
        {"override running", runningSessions({"default", "work"}), " work\n", "session work"},
        {"override not running", runningSessions({"default"}), "work",
         "The selected Herdr session is not running. Choose another session in Advanced."},
        {"list fails", {{"error", "Herdr server is not running."}}, "", "Herdr server is not running."},
        {"no program", runningSessions({"default"}), "", "Choose the installed Herdr executable in Advanced.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        HerdrInToolsFolder herdr;
        // The catch-all lets an unexpected command succeed quietly instead of changing the
        // outcome; it still lands in the log, where the count of server launches below would show
        // it.
        herdr.fake.setScenario({{"session list --json", c.sessionList}, {"*", QJsonObject{{"exit", 0}}}});
        HerdrClient hub;
        hub.setExecutablePath(c.program ? herdr.program() : TestEnvironment::path("tools/missing"));
        hub.setSessionName(c.sessionOverride);
        const Choosing choosing(hub);
        ASSERT_TRUE(choosing.finish());
        EXPECT_EQ(choosing.outcome(), c.outcome);
        EXPECT_EQ(herdr.callsOf(serverArguments), 0);
        EXPECT_FALSE(hub.startingServer());
    }
}

TEST(HerdrClientManaged, TheBackgroundSessionIsLaunchedAndFoundOnALaterReading)
{
    const struct {
        const char* name;
        QStringList launchArguments;
        // Whether the launch is remembered in the herdrManagedServer preference. The fixture
        // argument turns that off, though the launch itself runs the same.
        bool recorded;
    } cases[] = {
        {"normal launch", {"skelbrune"}, true},
        {"managed fixture check", {"skelbrune", "--check-managed-fixture"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case stores true and the second expects false, so the preferences must start
        // afresh in between.
        QFile::remove(SkelbrunePreferences::shared().fileName());
        SkelbrunePreferences::reset();
        ManualClock clock;
        HerdrInToolsFolder herdr;
        ScopedEnvironment credentials;
        // Set in the hub's own environment first, so that their absence from the server's
        // environment below means they were taken out.
        credentials.set("ANTHROPIC_API_KEY", QString("sk-test"));
        credentials.set("HERDR_SESSION", QString("outer"));
        // The case is part of the gate's name, giving serve-1 and serve-0, so a gate opened in the
        // first case does not let the second server through.
        const QString serving = gate(QString("serve-%1").arg(c.recorded));
        herdr.fake.setScenario({{"session list --json", listingServers()},
                                {"--session skelbrune server", held({{"serve", "skelbrune"}}, serving)},
                                {"api schema --json", schema(3)},
                                {"--session skelbrune agent list", reply(agentList({"1"}))}});
        HerdrClient::Services services;
        services.launchArguments = c.launchArguments;
        HerdrClient hub(std::move(services));
        hub.setExecutablePath(herdr.program());

        hub.connectManaged();
        // Reading 1 belongs to the choice, which finds no session and launches; reading 2 is the
        // first look after the launch, while the held server is not yet listed.
        ASSERT_TRUE(waitUntil([&] { return hub.startingServer() && herdr.callsOf(listSessions) == 2; }));
        // While it starts: another managed connect does nothing, a direct choice fails at once.
        hub.connectManaged();
        const Choosing second(hub);
        ASSERT_TRUE(second.finish());
        EXPECT_EQ(second.outcome(), "The background connection is still starting.");
        // The direct choice read the list once itself before failing; the repeated connectManaged
        // added no reading.
        EXPECT_EQ(herdr.callsOf(listSessions), 3);

        ASSERT_TRUE(waitUntil([&] { return isPausing(clock); }));
        clock.advance(250ms);
        ASSERT_TRUE(waitUntil([&] { return herdr.callsOf(listSessions) == 4; }));
        // The held server has logged nothing yet. Its call appears once it has registered, so
        // after that wait the next reading, the fifth, lists it.
        release(serving);
        ASSERT_TRUE(waitUntil([&] { return herdr.callsOf(serverArguments) == 1; }));  // serving now
        ASSERT_TRUE(waitUntil([&] { return isPausing(clock); }));
        clock.advance(250ms);
        ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
        EXPECT_FALSE(hub.startingServer());
        EXPECT_EQ(hub.error(), std::nullopt);
        EXPECT_EQ(SkelbrunePreferences::shared().boolValue("herdrManagedServer"), c.recorded);

        QJsonObject server;
        for (const QJsonObject& call : herdr.fake.calls()) {
            if (call.value("arguments").toVariant().toStringList() == serverArguments) {
                server = call;
            }
        }
        const QString path = server.value("environment").toObject().value("PATH").toString();
        EXPECT_TRUE(path.startsWith(herdr.folder + ":" + TestEnvironment::path("bin") + ":")) << path.toStdString();
        EXPECT_EQ(server.value("stdin"), "/dev/null");
        // The subscription environment: no provider credentials, nothing of an outer Herdr.
        EXPECT_FALSE(server.value("environment").toObject().contains("ANTHROPIC_API_KEY"));
        EXPECT_FALSE(server.value("environment").toObject().contains("HERDR_SESSION"));
        EXPECT_EQ(herdr.callsOf(serverArguments), 1);
    }
}

TEST(HerdrClientManaged, AServerThatNeverAppears)
{
    // A server that ends at once does not shorten the wait: both rows go through thirty pauses,
    // and the state of the process decides just the final message.
    const struct {
        const char* name;
        bool exits;
        QString error;
    } cases[] = {
        {"still running", false, stillStarting},
        {"ended at once", true, couldNotStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        HerdrInToolsFolder herdr;
        const QString serving = gate(QString("never-%1").arg(c.exits));
        const QJsonObject server = c.exits ? QJsonObject{{"exit", 1}} : held({{"serve", "skelbrune"}}, serving);
        herdr.fake.setScenario({{"session list --json", listingServers()}, {"--session skelbrune server", server}});
        HerdrClient hub;
        hub.setExecutablePath(herdr.program());
        hub.connectManaged();
        // The choice's own reading, then thirty readings each followed by a pause.
        pauseAfterReadings(clock, herdr, 2, 31);
        ASSERT_TRUE(waitUntil([&] { return hub.error() == c.error; }));
        EXPECT_FALSE(hub.startingServer());
        EXPECT_FALSE(hub.active());
        EXPECT_EQ(herdr.callsOf(listSessions), 31);
        if (c.exits) {
            continue;
        }
        // The next start launches nothing and waits again, finding the session once it serves.
        const Choosing again(hub);
        // To the 31 readings so far come one for this choice and the first of its new wait, which
        // makes 33.
        ASSERT_TRUE(waitUntil([&] { return herdr.callsOf(listSessions) == 33; }));
        release(serving);
        ASSERT_TRUE(waitUntil([&] { return herdr.callsOf(serverArguments) == 1; }));
        ASSERT_TRUE(waitUntil([&] { return isPausing(clock); }));
        clock.advance(250ms);
        ASSERT_TRUE(again.finish());
        EXPECT_EQ(again.outcome(), "session skelbrune");
        // 34 readings and one launch across both starts.
        EXPECT_TRUE(herdr.fake.waitForCalls(35));
        EXPECT_EQ(herdr.callsOf(serverArguments), 1);
    }
}

TEST(HerdrClientManaged, TheBackgroundSessionOverrideStartsItEvenWhenDefaultRuns)
{
    ManualClock clock;
    HerdrInToolsFolder herdr;
    QJsonObject listing = runningSessions({"default"});
    listing.insert("listServers", true);
    herdr.fake.setScenario(
        {{"session list --json", listing}, {"--session skelbrune server", QJsonObject{{"serve", "skelbrune"}}}});
    HerdrClient hub;
    hub.setExecutablePath(herdr.program());
    hub.setSessionName("skelbrune");
    const Choosing choosing(hub);
    // The server logs its call once it has registered; from then on a reading lists it.
    ASSERT_TRUE(waitUntil([&] { return herdr.callsOf(serverArguments) == 1; }));
    // How many readings pass before the choice is done depends on real process timing, so the loop
    // takes as many pauses as it needs, up to thirty. It tests done() again because the wait also
    // ends when the choice has finished.
    for (int pause = 0; pause < 30 && !choosing.done(); ++pause) {
        ASSERT_TRUE(waitUntil([&] { return choosing.done() || isPausing(clock); }));
        if (!choosing.done()) {
            clock.advance(250ms);
        }
    }
    ASSERT_TRUE(choosing.finish());
    EXPECT_EQ(choosing.outcome(), "session skelbrune");
    EXPECT_EQ(herdr.callsOf(serverArguments), 1);
    EXPECT_FALSE(hub.startingServer());
}

TEST(HerdrClientManaged, DisconnectDuringTheStartIsNotUndone)
{
    ManualClock clock;
    HerdrInToolsFolder herdr;
    const QString listing = gate("listing");
    herdr.fake.setScenario({{"session list --json", held(runningSessions({"default"}), listing)},
                            {"api schema --json", schema(3)}});
    HerdrClient hub;
    hub.setExecutablePath(herdr.program());

    hub.connectManaged();
    // The disconnect has to fall while the first listing is under way, so the test waits until the
    // fake is holding that reply.
    ASSERT_TRUE(waitUntil([&] { return isHeld(listing); }));
    hub.disconnect(HerdrClient::Reconnect::forget);
    release(listing);
    clock.advance(platform::ProcessRunner::gracePeriod);
    ASSERT_TRUE(waitUntil([] { return platform::ProcessRunner::liveCount() == 0; }));

    EXPECT_FALSE(hub.active());
    EXPECT_FALSE(hub.connecting());
    EXPECT_FALSE(hub.connected());
    // Default is in the released list and a schema reply is scripted, so a start that carried on
    // would show up as this call.
    EXPECT_EQ(herdr.callsOf({"api", "schema", "--json"}), 0);
    // The fallback is true, so a false result must be a stored one.
    EXPECT_FALSE(SkelbrunePreferences::shared().boolValue("herdrReconnect", true));
}
