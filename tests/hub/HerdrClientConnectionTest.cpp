/*
 * Takes a HerdrClient through connecting, polling, selecting and disconnecting, with a scripted
 * Herdr program in place of the real one and a clock that moves only when told. A connection reads
 * the API schema, then the session list, then the agent list of the running sessions, and the
 * heartbeat repeats the last two steps. Tests wait for a condition after each step, since the
 * program's replies arrive asynchronously. Gates hold a reply back until the test releases it,
 * which makes overlapping passes repeatable. The closing test reads socket paths from a session
 * list without a hub.
 */
#include "hub/HerdrClient.h"
#include "hub/HerdrConnectionReplies.h"
#include "preferences/SkelbrunePreferences.h"

#include "support/FakeHerdr.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

using HerdrTestKit::gate;
using HerdrTestKit::HerdrOnPath;
using HerdrTestKit::listSessions;
using HerdrTestKit::release;
using HerdrTestKit::reply;
using HerdrTestKit::sequence;
using HerdrTestKit::settle;
using HerdrTestKit::waitUntil;

namespace {

// Errors from the schema step carry this text before the actual reason. Comparisons are exact, so
// the typographic apostrophe matters.
const QString schemaPrefix = QStringLiteral("Could not read Herdr’s API schema: ");

// An object under "schemas" and a whole number under "protocol" are enough for the hub to accept
// the reply.
QJsonObject schemaRecord(int protocol = 3) { return {{"schemas", QJsonObject{}}, {"protocol", protocol}}; }

// The constructor's defaults let a table write {"a"} for a running session without a socket, or
// {"a", false} for a stopped one.
struct SessionRecord {
    SessionRecord(QString sessionName, bool isRunning = true, QString socketPath = {})
        : name(std::move(sessionName)), running(isRunning), socket(std::move(socketPath))
    {
    }
    QString name;
    bool running;
    QString socket;
};

QJsonObject sessionRecords(const QList<SessionRecord>& sessions)
{
    QJsonArray records;
    for (const SessionRecord& session : sessions) {
        QJsonObject record{{"name", session.name}, {"running", session.running}};
        // With no socket given the key is left out altogether, instead of being sent as an empty
        // path.
        if (!session.socket.isEmpty()) {
            record.insert("socket_path", session.socket);
        }
        records.append(record);
    }
    return {{"sessions", records}};
}

// Pairs are pane id and status. The agent name and folder are the same for each row, as these
// tests tell rows apart by pane and status.
QJsonObject agentStatusList(const QList<std::pair<QString, QString>>& panes)
{
    QJsonArray agents;
    for (const auto& [pane, status] : panes) {
        agents.append(QJsonObject{{"pane_id", pane}, {"agent", "claude"}, {"agent_status", status}, {"cwd", "/w"}});
    }
    return {{"agents", agents}};
}


// Pane ids repeat between sessions, so the session goes in front: pane 1 of session a reads "a/1".
QStringList paneIDs(const QList<HerdrAgent>& agents)
{
    QStringList ids;
    for (const auto& agent : agents) {
        ids << agent.session + "/" + agent.paneID;
    }
    return ids;
}


// Each case of a table starts from empty preferences.
void freshPreferences()
{
    // The file name comes from the shared object, so the file is removed before that object is
    // reset.
    QFile::remove(SkelbrunePreferences::shared().fileName());
    SkelbrunePreferences::reset();
}

} // namespace

TEST(HerdrClientConnection, ThreeSessionsOneFailing)
{
    // The clock and the scripted program are declared before the hub, so they are destroyed after
    // it and outlive its timers and running calls.
    ManualClock clock;
    HerdrOnPath herdr;
    herdr.fake.setScenario({
        {"api schema --json", reply(schemaRecord(3))},
        {"session list --json", reply(sessionRecords({{"a", true, "/tmp/a.sock"},
                                                   {"b", true, "/tmp/b.sock"},
                                                   {"c", true, "c.sock"},
                                                   {"d", false, "/tmp/d.sock"}}))},
        {"--session a agent list", reply(agentStatusList({{"1", "working"}}))},
        {"--session b agent list", QJsonObject{{"error", "Session b is not responding."}}},
        {"--session c agent list", reply(agentStatusList({{"1", "idle"}, {"2", "blocked"}}))},
    });
    HerdrClient hub;
    // A name of blanks counts as no override: all running sessions are asked, and an empty string
    // is what ends up in the preferences.
    hub.setSessionName("  ");

    hub.connect();
    EXPECT_TRUE(hub.active());
    EXPECT_EQ(hub.status(), "Connecting…");
    ASSERT_TRUE(waitUntil([&] { return !hub.connecting(); }));

    EXPECT_TRUE(hub.connected());
    // Only a and c count: b runs but its agent list fails, and d is not running. One failing
    // session leaves the hub connected with the rows of the others, but the inventory is marked
    // incomplete.
    EXPECT_EQ(hub.sessionCount(), 2);
    EXPECT_FALSE(hub.inventoryComplete());
    EXPECT_EQ(hub.error(), "Could not reach: b. Retrying automatically.");
    EXPECT_EQ(hub.status(), "Connected · 2 sessions");
    EXPECT_EQ(paneIDs(hub.agents()), QStringList({"a/1", "c/1", "c/2"}));
    // Socket paths come from the session list, so b keeps its path despite the failed agent list.
    // The relative path of c and the stopped session d are left out.
    EXPECT_EQ(hub.socketPaths(), (QHash<QString, QString>{{"a", "/tmp/a.sock"}, {"b", "/tmp/b.sock"}}));
    EXPECT_EQ(hub.apiProtocol(), 3);
    auto& preferences = SkelbrunePreferences::shared();
    EXPECT_TRUE(preferences.boolValue("herdrReconnect"));
    EXPECT_EQ(preferences.stringValue("herdrExecutable"), herdr.program());
    // The value alone can't tell a stored empty string from a missing key, so the key's presence
    // is checked as well.
    EXPECT_TRUE(preferences.contains("herdrSessionOverride"));
    EXPECT_EQ(preferences.stringValue("herdrSessionOverride"), "");
}

TEST(HerdrClientConnection, RefusalsAndFailedSchemaStartNoPolling)
{
    const QString notFound = "Herdr was not found. Install it or choose its executable below.";
    const QString unsupported = "Unsupported Herdr schema document. Update Herdr and try again.";
    // The first three setups are refused before any program runs, while schemaReply lets the
    // schema command run and varies what it answers.
    enum class Setup { noProgram, notExecutable, dashOverride, schemaReply };
    const struct {
        const char* name;
        Setup setup;
        QJsonObject schemaReply;
        QString error;
    } cases[] = {
        {"no program", Setup::noProgram, {}, notFound},
        {"set path not executable", Setup::notExecutable, {}, notFound},
        {"override starting with -", Setup::dashOverride, {}, "Enter a local Herdr session name, such as default."},
        {"no protocol", Setup::schemaReply, reply({{"schemas", QJsonObject{}}}), schemaPrefix + unsupported},
        {"no schemas", Setup::schemaReply, reply({{"protocol", 3}}), schemaPrefix + unsupported},
        {"fractional protocol", Setup::schemaReply, reply({{"schemas", 1}, {"protocol", 1.5}}), schemaPrefix + unsupported},
        {"array", Setup::schemaReply, {{"stdout", QJsonArray{1}}}, schemaPrefix + unsupported},
        {"not JSON", Setup::schemaReply, {{"stdout", "schemas: yes"}},
         schemaPrefix + "The reply could not be read as JSON (illegal value at byte 1)."},
        {"failed run", Setup::schemaReply, {{"error", "Unknown command: api."}}, schemaPrefix + "Unknown command: api."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshPreferences();
        ManualClock clock;
        HerdrOnPath herdr;
        // The catch-all would answer a session list with a running session, so a hub that went on
        // after the failure would show up in the call count below.
        herdr.fake.setScenario({{"api schema --json", c.schemaReply}, {"*", reply(sessionRecords({{"a"}}))}});
        HerdrClient hub;
        // The row has to be gone right after connect(), even when the attempt is refused.
        HubSources::setAgents(hub, {HerdrAgent{}});  // a previous connection's row
        // Declared outside the branches so that the changed PATH lasts through connect() and is
        // restored at the end of the case.
        ScopedEnvironment emptyPath;
        if (c.setup == Setup::noProgram) {
            emptyPath.set("PATH", TestEnvironment::path("empty"));
        } else if (c.setup == Setup::notExecutable) {
            hub.setExecutablePath(TestEnvironment::writeFile(TestEnvironment::path("plain/herdr"), "#!/bin/sh\n"));
        } else if (c.setup == Setup::dashOverride) {
            hub.setSessionName(" -x");
        }

        hub.connect();
        EXPECT_TRUE(hub.agents().isEmpty());
        if (c.setup == Setup::schemaReply) {
            // Let the integration check that the connection started end, with its time-out.
            ASSERT_TRUE(waitUntil([&] { return !hub.connecting() && !hub.integrationBusy(); }));
        } else {
            // A refused attempt must not store a program path.
            EXPECT_FALSE(SkelbrunePreferences::shared().contains("herdrExecutable"));
        }
        ASSERT_TRUE(hub.error().has_value());
        EXPECT_EQ(*hub.error(), c.error);
        EXPECT_FALSE(hub.active());
        EXPECT_FALSE(hub.connecting());
        EXPECT_EQ(hub.status(), "Connection unavailable");
        EXPECT_EQ(clock.pendingCount(), 0u);  // no heartbeat
        EXPECT_EQ(herdr.callsOf(listSessions), 0);
    }
}

// After a good schema the hub stays active whatever the first pass brings, because it keeps
// looking. These cases tell apart an inventory that is complete but empty from one that is not
// known in full: with no override and nothing running it is complete, while an override that isn't
// running leaves it incomplete.
TEST(HerdrClientConnection, PassOutcomes)
{
    const QString noSessions = "No running Herdr sessions yet. Start Herdr; we’ll keep looking.";
    const struct {
        const char* name;
        QString sessionOverride;
        QJsonObject sessionListReply;
        bool inventoryComplete;
        QString error;
    } cases[] = {
        {"override not running", "zeta", reply(sessionRecords({{"a"}, {"zeta", false}})), false, noSessions},
        {"nothing running", "", reply(sessionRecords({{"a", false}})), true, noSessions},
        {"session list fails", "", {{"error", "Herdr server is not running."}}, false,
         "Herdr server is not running. Retrying automatically."},
        {"bad session record", "", reply({{"sessions", QJsonArray{QJsonObject{{"name", "-x"}, {"running", true}}}}}),
         false, "Invalid Herdr session record. Retrying automatically."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshPreferences();
        ManualClock clock;
        HerdrOnPath herdr;
        herdr.fake.setScenario({{"api schema --json", reply(schemaRecord())},
                                {"session list --json", c.sessionListReply},
                                {"*", reply(agentStatusList({{"1", "idle"}}))}});
        HerdrClient hub;
        hub.setSessionName(c.sessionOverride);
        hub.connect();
        ASSERT_TRUE(waitUntil([&] { return !hub.connecting(); }));
        EXPECT_TRUE(hub.agents().isEmpty());
        EXPECT_FALSE(hub.connected());
        EXPECT_TRUE(hub.active());
        EXPECT_EQ(hub.inventoryComplete(), c.inventoryComplete);
        EXPECT_EQ(hub.error(), c.error);
        EXPECT_EQ(hub.status(), "Connection unavailable");
        // The reconnect flag is set by a pass that connects, as in the first test, so none of
        // these outcomes may turn it on.
        EXPECT_FALSE(SkelbrunePreferences::shared().boolValue("herdrReconnect"));
        // With the override "zeta", session a is running but must not be asked in its place. In
        // the other cases there is no valid running session to ask.
        EXPECT_EQ(herdr.callsOf({"--session", "a", "agent", "list"}), 0);
    }
}

// Two connections overlap here. The first is stopped in the middle of its session list, and its
// sessions must not appear after the second has taken over.
TEST(HerdrClientConnection, SecondConnectMakesTheSlowPassPublishNothing)
{
    ManualClock clock;
    HerdrOnPath herdr;
    const QString slow = gate("slow");
    QJsonObject held = reply(sessionRecords({{"old"}}));
    held.insert("waitFor", slow);
    herdr.fake.setScenario({
        {"api schema --json", reply(schemaRecord())},
        {"session list --json", sequence({held, reply(sessionRecords({{"new"}}))})},
        {"--session old agent list", reply(agentStatusList({{"1", "idle"}}))},
        {"--session new agent list", reply(agentStatusList({{"1", "working"}}))},
    });
    HerdrClient hub;
    QStringList published;
    // Collects the rows at each signal, so a brief appearance of "old/1" is caught even if a later
    // pass replaces it.
    QObject::connect(&hub, &HerdrClient::agentsChanged, &hub, [&] { published += paneIDs(hub.agents()); });

    hub.connect();
    // The waiting file shows that the first session list is really being held. Connecting again
    // before that could let the second attempt take the held reply.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(slow + ".waiting"); }));
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
    EXPECT_EQ(paneIDs(hub.agents()), QStringList({"new/1"}));

    release(slow);
    // Two schemas, the second session list and its agent list: the second connect ended the slow child.
    ASSERT_TRUE(herdr.fake.waitForCalls(4));
    // One heartbeat later a further pass has run to its end. Any late result of the first
    // connection would have had time to show by then, and the new connection is seen to poll
    // normally.
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return herdr.callsOf({"--session", "new", "agent", "list"}) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return hub.connected() && !hub.connecting(); }));

    EXPECT_EQ(herdr.callsOf({"--session", "old", "agent", "list"}), 0);
    EXPECT_FALSE(published.contains("old/1"));
    EXPECT_EQ(paneIDs(hub.agents()), QStringList({"new/1"}));
    EXPECT_EQ(hub.error(), std::nullopt);
}

// Heartbeats that fall into a running pass are gathered into one following pass, neither lost nor
// queued one by one. The three agent states mark the passes: "working" for the first, "done" for
// the second and "idle" for the third.
TEST(HerdrClientConnection, HeartbeatAndALongPass)
{
    ManualClock clock;
    HerdrOnPath herdr;
    const QString first = gate("first");
    const QString third = gate("third");
    QJsonObject heldFirst = reply(sessionRecords({{"a"}}));
    heldFirst.insert("waitFor", first);
    QJsonObject heldThird = reply(sessionRecords({{"a"}}));
    heldThird.insert("waitFor", third);
    herdr.fake.setScenario({
        {"api schema --json", reply(schemaRecord())},
        {"session list --json", sequence({heldFirst, reply(sessionRecords({{"a"}})), heldThird})},
        {"--session a agent list", sequence({reply(agentStatusList({{"1", "working"}})), reply(agentStatusList({{"1", "done"}})),
                                             reply(agentStatusList({{"1", "idle"}}))})},
    });
    HerdrClient hub;
    const auto state = [&] { return hub.agents().isEmpty() ? QString() : hub.agents().first().state; };

    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(first + ".waiting"); }));
    // The first pass takes six seconds: three heartbeats ask for a pass meanwhile.
    clock.advance(2s);
    clock.advance(2s);
    clock.advance(2s);
    release(first);
    ASSERT_TRUE(waitUntil([&] { return state() == "working"; }));
    // Exactly one more pass follows, without any further heartbeat.
    ASSERT_TRUE(waitUntil([&] { return state() == "done"; }));
    settle();
    // The third session list is gated too, so its waiting file would betray a pass too many: three
    // heartbeats during the first pass must lead to two lists in total, not four.
    EXPECT_FALSE(QFile::exists(third + ".waiting"));
    EXPECT_EQ(herdr.callsOf(listSessions), 2);

    // With no event streams the heartbeat asks every 2 seconds.
    clock.advance(1999ms);
    // The last beat was at 6 s on the manual clock, so at 7.999 s nothing may have started, and
    // the next millisecond reaches the beat at 8 s.
    settle();
    EXPECT_FALSE(QFile::exists(third + ".waiting"));
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(third + ".waiting"); }));
    release(third);
    ASSERT_TRUE(waitUntil([&] { return state() == "idle"; }));
    EXPECT_EQ(herdr.callsOf(listSessions), 3);
}

// Passes keep the parsed rows of an unchanged reply: sessions with the very same reply still get rows of
// their own, and a reply that changes, or comes back after a change, is read afresh.
TEST(HerdrClientConnection, RepeatedRepliesKeepTheirSessions)
{
    ManualClock clock;
    HerdrOnPath herdr;
    // Session b sends the same bytes in each pass, and a sends those bytes in its first, second
    // and fourth. Rows kept by content alone would give one session the other's name.
    const QJsonObject one = reply(agentStatusList({{"1", "working"}}));
    const QJsonObject other = reply(agentStatusList({{"1", "idle"}, {"2", "blocked"}}));
    herdr.fake.setScenario({
        {"api schema --json", reply(schemaRecord())},
        {"session list --json", reply(sessionRecords({{"a"}, {"b"}}))},
        {"--session a agent list", sequence({one, one, other, one})},
        {"--session b agent list", one},
    });
    HerdrClient hub;
    const auto shown = [&] {
        QStringList rows;
        for (const HerdrAgent& agent : hub.agents()) {
            rows << agent.session + "/" + agent.paneID + ":" + agent.state;
        }
        return rows;
    };
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
    const QStringList first{"a/1:working", "b/1:working"};
    EXPECT_EQ(shown(), first);
    // The connecting pass has used a's first reply, so these are the rows after its second, third
    // and fourth.
    const QStringList expected[] = {first, {"a/1:idle", "a/2:blocked", "b/1:working"}, first};
    for (const QStringList& rows : expected) {
        // The rows may be equal before and after a pass, so waiting for them to change would not
        // work. The count of session lists shows that a new pass has begun, and settling lets it
        // finish.
        const int before = herdr.callsOf(listSessions);
        clock.advance(2s);
        ASSERT_TRUE(waitUntil([&] { return herdr.callsOf(listSessions) > before; }));
        settle();
        EXPECT_EQ(shown(), rows);
    }
}

TEST(HerdrClientConnection, SelectionFollowsTheTerminalAndTheLists)
{
    ManualClock clock;
    HerdrOnPath herdr;
    // The terminal id is what changes between the replies: pane 1 moves from "t1" to "t9" and then
    // disappears, while pane 2 stays the same.
    const auto pane = [](const QString& id, const QString& terminal) {
        return QJsonObject{{"pane_id", id}, {"agent", "claude"}, {"terminal_id", terminal}};
    };
    herdr.fake.setScenario({
        {"api schema --json", reply(schemaRecord())},
        {"session list --json", reply(sessionRecords({{"a"}}))},
        {"--session a agent list",
         sequence({reply({{"agents", QJsonArray{pane("1", "t1"), pane("2", "t2")}}}),
                   reply({{"agents", QJsonArray{pane("1", "t9"), pane("2", "t2")}}}),
                   reply({{"agents", QJsonArray{pane("2", "t2")}}})})},
    });
    HerdrClient hub;
    QSignalSpy selection(&hub, &HerdrClient::selectedIDChanged);
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
    const HerdrAgent first = hub.agents().first();
    hub.select(first, true);
    // Kept to show later that the reselection records a newer time, which the two seconds on the
    // clock make distinct.
    const QDateTime seenFirst = hub.seenAt().value(first.id());
    ASSERT_EQ(selection.count(), 1);

    // A new terminal in the selected pane: deselected and selected again (seen anew).
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return hub.agents().first().terminalID == "t9"; }));
    // One signal came from the select() above, one from the deselection and one from selecting
    // again. The pane id is unchanged, so without the step in between nothing would tell listeners
    // about the new terminal.
    EXPECT_EQ(selection.count(), 3);
    EXPECT_EQ(hub.selectedID(), first.id());
    EXPECT_GT(hub.seenAt().value(first.id()), seenFirst);

    // The pane goes away: the selection and what it showed are emptied.
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return hub.agents().size() == 1; }));
    // Pane 2 is still listed, but the selection is emptied and does not move on to it.
    EXPECT_EQ(hub.selectedID(), std::nullopt);
    EXPECT_TRUE(hub.transcript().isEmpty());
    EXPECT_EQ(hub.output(), "");
}

TEST(HerdrClientConnection, ProgramNamedByThePreference)
{
    ManualClock clock;
    FakeHerdr fake;
    // PATH holds no Herdr here, so the program can be found through the preference alone.
    ScopedEnvironment emptyPath;
    emptyPath.set("PATH", TestEnvironment::path("empty"));
    fake.setScenario({{"api schema --json", reply(schemaRecord())},
                      {"session list --json", reply(sessionRecords({{"a"}}))},
                      {"*", reply(agentStatusList({}))}});
    SkelbrunePreferences::shared().setValue("herdrExecutable", fake.program());
    HerdrClient hub;
    EXPECT_EQ(hub.resolveExecutable(), fake.program());
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return !hub.connecting(); }));
    // The session answers with no agents, and that still counts as connected, because sessions are
    // counted and not rows.
    EXPECT_TRUE(hub.connected());
    EXPECT_EQ(hub.status(), "Connected · 1 session");
}

TEST(HerdrClientConnection, RestoreConnection)
{
    // "managed" stands for the stored herdrManagedServer value, and "connects" is the outcome. The
    // fixture case turns both stored settings on to show that fixture mode overrides them.
    const struct {
        const char* name;
        bool fixture;
        bool reconnect;
        bool managed;
        bool connects;
    } cases[] = {
        {"reconnect on", false, true, false, true},
        {"reconnect on, background session", false, true, true, true},
        {"reconnect off", false, false, false, false},
        {"fixture mode", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshPreferences();
        SkelbrunePreferences::overrideFixture(c.fixture);
        ManualClock clock;
        HerdrOnPath herdr;
        herdr.fake.setScenario({{"api schema --json", reply(schemaRecord())},
                                {"session list --json", reply(sessionRecords({{"a"}}))},
                                {"*", reply(agentStatusList({{"1", "idle"}}))}});
        SkelbrunePreferences::shared().setValue("herdrReconnect", c.reconnect);
        SkelbrunePreferences::shared().setValue("herdrManagedServer", c.managed);
        // Taken before the hub exists, so whatever is recorded after this point was caused by it.
        const auto callsBefore = herdr.fake.calls().size();
        HerdrClient hub;
        hub.restoreConnection();
        // Through the background session the connection starts only once a running session is known.
        EXPECT_EQ(hub.active(), c.connects && !c.managed);
        if (c.connects) {
            ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
            // The connection's first call; the saved-machine poll and the integration check run beside it.
            QStringList first;
            // Machine and integration calls may land before or after the connection's own, so they
            // are skipped. If nothing else was called, the last skipped one remains and the
            // comparison fails. A direct connection starts with the schema, a managed one with the
            // session list.
            for (const QJsonObject& call : herdr.fake.calls().mid(int(callsBefore))) {
                first = call.value("arguments").toVariant().toStringList();
                if (first.first() != "machine" && first.first() != "integration") {
                    break;
                }
            }
            EXPECT_EQ(first, c.managed ? listSessions : QStringList({"api", "schema", "--json"}));
        } else {
            if (c.fixture) {
                EXPECT_EQ(clock.pendingCount(), 0u) << "fixture mode starts no background work";
            }
            EXPECT_EQ(hub.error(), std::nullopt);
            // Staying unconnected has to be silent as well: no error text and not a single program
            // call, not even a poll for machines.
            EXPECT_EQ(herdr.fake.calls().size(), callsBefore);
        }
    }
}

TEST(HerdrClientConnection, DisconnectEndsTheConnection)
{
    ManualClock clock;
    HerdrOnPath herdr;
    herdr.fake.setScenario({{"api schema --json", reply(schemaRecord())},
                            {"session list --json", reply(sessionRecords({{"a", true, "/tmp/a.sock"}}))},
                            {"*", reply(agentStatusList({{"1", "idle"}}))}});
    HerdrClient hub;
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
    ASSERT_FALSE(hub.socketPaths().isEmpty());

    // The integration check that the connection started runs on by itself; let it end.
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    // The successful connection has stored the reconnect flag, and "forget" must clear it along
    // with the rows and the socket paths.
    hub.disconnect(HerdrClient::Reconnect::forget);
    EXPECT_FALSE(hub.connected());
    EXPECT_TRUE(hub.agents().isEmpty());
    EXPECT_TRUE(hub.socketPaths().isEmpty());
    EXPECT_FALSE(SkelbrunePreferences::shared().boolValue("herdrReconnect"));
    EXPECT_EQ(hub.status(), "Not connected");
    // Events still waiting in the queue are delivered first, so that the timer count is taken
    // after any work they do.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pendingCount(), 0u);  // the heartbeat is gone
    // Ten seconds would hold five heartbeats. The session list count stays at the one call made
    // while connecting.
    clock.advance(10s);
    EXPECT_EQ(herdr.callsOf(listSessions), 1);
}

// A session is streamed only from a socket that is surely its own: an absolute path that no other
// session names. A relative path would be read against this app's folder, and a socket two sessions name
// would bring one session's events to the other's panes; such sessions are polled instead.
TEST(HerdrClientConnection, OnlyAnAbsoluteSocketOfOneSessionIsStreamed)
{
    // "hidden" is missing here on purpose: it has an absolute socket of its own, yet it must not
    // be returned because it is not among the visible sessions.
    const QStringList visible{"a", "b", "c", "d", "e", "f"};
    const QJsonObject listing = sessionRecords({{"a", true, "/tmp/a.sock"},
                                                {"b", true, "b.sock"},
                                                {"c", true, "./c.sock"},
                                                {"d", true, "/tmp/shared.sock"},
                                                {"e", true, "/tmp/shared.sock"},
                                                {"f", true, "/tmp/f-old.sock"},
                                                {"f", true, "/tmp/f.sock"},
                                                {"hidden", true, "/tmp/hidden.sock"}});
    const QByteArray bytes = QJsonDocument(listing).toJson();
    // Of the eight records, b and c drop out for relative paths, d and e for sharing one socket.
    // Session f is listed twice with different paths, and the later "/tmp/f.sock" wins.
    EXPECT_EQ(HerdrConnectionReplies::readSocketPaths(bytes, visible),
              (QHash<QString, QString>{{"a", "/tmp/a.sock"}, {"f", "/tmp/f.sock"}}));
}
