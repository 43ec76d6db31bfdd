/*
 * Drives the loop that asks Herdr for its saved machines and then asks each enabled one for its
 * agents, with a fake Herdr for the answers and a manual clock for the waits. A test scripts the
 * answers, starts discovery, waits until a cycle has ended and then moves the clock to set off the
 * next one. The results are read from SavedMachines, which holds the list and the errors, and from
 * the hub, which holds the agents and the connected machines. The clock must not be moved before a
 * cycle has ended, since only then does the loop wait on it. The last tests cover the single
 * commands outside the loop and the end of the hub.
 */
#include "actions/SavedMachines.h"
#include "hub/HerdrClient.h"

#include "support/HerdrTestKit.h"
#include "support/AgentRows.h"
#include "support/AwaitTask.h"
#include "support/ManualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HerdrTestKit;
using namespace std::chrono_literals;

namespace {

// The arguments of one list command, as callsOf() counts them. The scenarios use the same words
// joined by spaces as their key.
const QStringList listMachines{"machine", "list", "--json"};

QStringList agentsOf(const QString& machine) { return {"--machine", machine, "agent", "list"}; }

// Machines made with the defaults share one target and session and differ in id and label, so a
// test that needs different targets has to pass them.
QJsonObject machine(const QString& id, bool enabled = true, const QString& target = "me@mini")
{
    return {{"id", id}, {"label", "Box " + id}, {"target", target}, {"session", "default"}, {"enabled", enabled}};
}

QJsonObject machineList(const QJsonArray& machines) { return {{"stdout", machines}}; }

QJsonObject failing(const QString& message) { return {{"error", message}}; }

// Writes each agent as "machine/pane" and keeps the order. A local agent has no machine and so
// begins with the slash: "/local" beside "m1/remote".
QStringList panes(const QList<HerdrAgent>& agents)
{
    QStringList result;
    for (const HerdrAgent& agent : agents) {
        result << agent.machine.value_or(HerdrMachine{}).id + "/" + agent.paneID;
    }
    return result;
}

} // namespace

class Machines : public testing::Test {
protected:
    SavedMachines& machines() { return *hub.savedMachines(); }
    // Runs the event loop until `count` cycles have ended.
    bool cycles(int count) { return waitUntil([&] { return ended.count() >= count; }); }
    // Whether the loop alone waits on the clock, for `delay`.
    bool waits(platform::Millis delay) const
    {
        // Exactly one timer may be pending. A second loop, or a timer left over from an earlier
        // wait, makes this false even if the next one is due at the right time.
        return clock.pendingCount() == 1 && clock.nextDue() == clock.now().addMSecs(delay.count());
    }

    // Members are built from the top down and destroyed in reverse, so the clock and the fake
    // Herdr are in place before the hub starts and outlive it.
    ManualClock clock;
    HerdrOnPath herdr;
    HerdrClient hub;
    // Counts from the start of the test and is not reset, so cycles() takes the total number of
    // ended cycles, not the number still to come.
    QSignalSpy ended{hub.savedMachines(), &SavedMachines::cycleFinished};
};

TEST_F(Machines, WithoutEnabledMachinesCyclesEveryMinute)
{
    herdr.fake.setScenario({{"machine list --json", machineList({machine("m1", false)})}});
    machines().startMachineDiscovery();
    // A second loop would show below as a second pending timer and a second list command.
    machines().startMachineDiscovery();  // once per hub
    ASSERT_TRUE(cycles(1));
    EXPECT_TRUE(waits(60s));
    EXPECT_EQ(herdr.fake.calls().size(), 1) << "a disabled machine is not asked for agents";
    EXPECT_EQ(machines().machines().size(), 1);

    // One second short of the minute nothing has run yet. The remaining second starts the cycle.
    clock.advance(59s);
    EXPECT_TRUE(waits(1s));
    clock.advance(1s);
    ASSERT_TRUE(cycles(2));
    EXPECT_EQ(herdr.callsOf(listMachines), 2);
    EXPECT_TRUE(waits(60s));
}

TEST_F(Machines, RefreshStartsACycleAtOnceAndKeepsTheFastPaceFor300Seconds)
{
    herdr.fake.setScenario({{"machine list --json", machineList({})}});
    machines().startMachineDiscovery();
    ASSERT_TRUE(cycles(1));
    ASSERT_TRUE(waits(60s));

    // The 300 seconds count from the request, so the time is taken before the cycle it starts.
    const QDateTime asked = clock.now();
    machines().refreshMachines();
    ASSERT_TRUE(cycles(2));
    int count = 2;
    // Steps of 8 seconds do not divide 300 evenly. The wait that begins at second 296 is still a
    // short one and its cycle ends at second 304, so the loop runs 38 times and `count` ends at
    // 40. Only then does the pace fall back to a minute.
    while (clock.now() < asked.addSecs(300)) {
        ASSERT_TRUE(waits(8s)) << clock.now().toString().toStdString();
        clock.advance(8s);
        ASSERT_TRUE(cycles(++count));
    }
    EXPECT_TRUE(waits(60s));
    EXPECT_EQ(herdr.callsOf(listMachines), count);
}

TEST_F(Machines, RefreshDuringACycleLetsItFinishThenWaitsEightSeconds)
{
    const QString listed = gate("list");
    // The second answer is held back until the test releases it, which keeps that cycle open. The
    // third would be used only if the refresh started a cycle of its own.
    herdr.fake.setScenario(
        {{"machine list --json", sequence({machineList({}), held(machineList({}), listed), machineList({})})}});
    machines().startMachineDiscovery();
    ASSERT_TRUE(cycles(1));
    clock.advance(60s);
    // Makes sure that the second cycle has asked Herdr and is waiting. Otherwise the refresh might
    // come before the cycle and test something else.
    ASSERT_TRUE(waitUntil([&] { return isHeld(listed); }));
    machines().refreshMachines();
    release(listed);
    ASSERT_TRUE(cycles(2));
    // Without machines the wait would be 60 seconds. The 8 show that the refresh was not lost
    // although it started nothing itself.
    EXPECT_TRUE(waits(8s));
    EXPECT_EQ(herdr.callsOf(listMachines), 2);
}

TEST_F(Machines, EnabledMachinesArePolledEveryEightSeconds)
{
    herdr.fake.setScenario({{"machine list --json", machineList({machine("m1"), machine("m2", false)})},
                            {"--machine m1 agent list", reply(agentList({"p1", "p2"}))}});
    // Both signals are watched, since an unchanged answer must set off neither of them.
    QSignalSpy remoteChanged(&hub, &HerdrClient::remoteAgentsChanged);
    QSignalSpy hubChanged(&hub, &HerdrClient::changed);
    machines().startMachineDiscovery();
    ASSERT_TRUE(cycles(1));
    EXPECT_TRUE(waits(8s));
    // One list command and one agent command for "m1". The disabled "m2" costs nothing.
    EXPECT_EQ(herdr.fake.calls().size(), 2);
    EXPECT_EQ(herdr.callsOf(agentsOf("m1")), 1);
    EXPECT_EQ(panes(hub.remoteAgents()), QStringList({"m1/p1", "m1/p2"}));
    EXPECT_EQ(hub.remoteAgents().first().session, "default");
    EXPECT_EQ(hub.remoteAgents().first().machine->label, "Box m1");
    EXPECT_EQ(hub.connectedMachines(), QSet<QString>{"m1"});
    EXPECT_TRUE(hub.agentConnected(hub.remoteAgents().first()));
    EXPECT_TRUE(machines().machineErrors().isEmpty());
    EXPECT_EQ(machines().machineListError(), std::nullopt);

    // The same answers again change nothing, so nobody is told.
    remoteChanged.clear();
    // The first cycle brought new agents, so the signals it sent are dropped before the quiet
    // cycle.
    hubChanged.clear();
    clock.advance(8s);
    ASSERT_TRUE(cycles(2));
    // Two more commands ran, so the silence comes from equal answers and not from a poll that did
    // not happen.
    EXPECT_EQ(herdr.fake.calls().size(), 4);
    EXPECT_EQ(remoteChanged.count(), 0);
    EXPECT_EQ(hubChanged.count(), 0);
}

TEST_F(Machines, AFailingMachineKeepsItsRowsAndRecordsItsError)
{
    const QString refused = "ssh: connect to host mini port 22: Connection refused.";
    // Each sequence moves on by one answer per cycle: "m1" answers, fails and answers with another
    // pane, while "m2" stays the same throughout.
    herdr.fake.setScenario(
        {{"machine list --json", machineList({machine("m1"), machine("m2", true, "me@other")})},
         {"--machine m1 agent list", sequence({reply(agentList({"p1"})), failing(refused), reply(agentList({"p3"}))})},
         {"--machine m2 agent list", reply(agentList({"p2"}))}});
    machines().startMachineDiscovery();
    ASSERT_TRUE(cycles(1));
    EXPECT_EQ(panes(hub.remoteAgents()), QStringList({"m1/p1", "m2/p2"}));
    EXPECT_EQ(hub.connectedMachines(), QSet<QString>({"m1", "m2"}));

    clock.advance(8s);
    ASSERT_TRUE(cycles(2));
    // The rows of "m1" are the ones from the first cycle. Its failure must not touch those of "m2"
    // either.
    EXPECT_EQ(panes(hub.remoteAgents()), QStringList({"m1/p1", "m2/p2"}));
    EXPECT_EQ(hub.connectedMachines(), QSet<QString>{"m2"});
    EXPECT_EQ(machines().machineErrors(), (QHash<QString, QString>{{"m1", refused}}));
    // The row is still listed, but its machine is no longer connected. Code that wants to use an
    // agent has to ask for this and cannot go by the row alone.
    EXPECT_FALSE(hub.agentConnected(hub.remoteAgents().first()));

    // Back again: its fresh rows replace the kept ones, its error is gone.
    clock.advance(8s);
    ASSERT_TRUE(cycles(3));
    EXPECT_EQ(panes(hub.remoteAgents()), QStringList({"m1/p3", "m2/p2"}));
    EXPECT_EQ(hub.connectedMachines(), QSet<QString>({"m1", "m2"}));
    EXPECT_TRUE(machines().machineErrors().isEmpty());
}

TEST_F(Machines, AListFailureIsReportedAndDisconnectsEveryMachine)
{
    // Valid JSON and even an array, but its one entry is a number. The command succeeds and only
    // reading its answer fails.
    const QJsonObject unreadable{{"stdout", "[1]"}};
    herdr.fake.setScenario({{"machine list --json",
                             sequence({machineList({machine("m1")}), failing("Herdr could not read its machines."),
                                       unreadable, machineList({machine("m1")})})},
                            {"--machine m1 agent list", reply(agentList({"p1"}))}});
    machines().startMachineDiscovery();
    ASSERT_TRUE(cycles(1));
    ASSERT_EQ(hub.connectedMachines(), QSet<QString>{"m1"});
    const QList<HerdrAgent> rows = hub.remoteAgents();

    clock.advance(8s);
    ASSERT_TRUE(cycles(2));
    EXPECT_EQ(machines().machineListError(), "Saved SSH machines unavailable: Herdr could not read its machines.");
    EXPECT_TRUE(hub.connectedMachines().isEmpty());
    // A failed list says nothing about the agents, so the last known rows stay while their machine
    // counts as disconnected.
    EXPECT_EQ(hub.remoteAgents(), rows);
    EXPECT_EQ(machines().machines().size(), 1);
    EXPECT_TRUE(waits(8s)) << "the kept list still has an enabled machine";

    clock.advance(8s);
    ASSERT_TRUE(cycles(3));
    // The new failure replaces the sentence of the one before. Records are counted from 1 in it.
    EXPECT_EQ(machines().machineListError(),
              "Saved SSH machines unavailable: The saved machine list could not be read: record 1 lacks the form of an "
              "object.");
    // Still the one call from the first cycle: when the list fails, the kept machines are not
    // asked for their agents.
    EXPECT_EQ(herdr.callsOf(agentsOf("m1")), 1);

    clock.advance(8s);
    ASSERT_TRUE(cycles(4));
    EXPECT_EQ(machines().machineListError(), std::nullopt);
    EXPECT_EQ(hub.connectedMachines(), QSet<QString>{"m1"});
}

// Herdr saved an address typed with a character the app refuses: that record is left out with its
// sentence, and every other machine stays listed and polled.
TEST_F(Machines, ABadSavedRecordIsLeftOutAndTheOthersStay)
{
    // One answer per cycle: a target with a refused character, then two records with the same id,
    // then a clean list.
    herdr.fake.setScenario({{"machine list --json",
                             sequence({machineList({machine("m1"), machine("m2", true, "me@host!")}),
                                       machineList({machine("m1"), machine("m1", false, "other@host")}),
                                       machineList({machine("m1")})})},
                            {"--machine m1 agent list", reply(agentList({"p1"}))}});
    machines().startMachineDiscovery();
    ASSERT_TRUE(cycles(1));
    ASSERT_EQ(machines().machines().size(), 1);
    EXPECT_EQ(machines().machines().first().id, "m1");
    EXPECT_EQ(machines().machineListError(), "A saved SSH machine was left out: Invalid saved SSH machine identity.");
    EXPECT_EQ(hub.connectedMachines(), QSet<QString>{"m1"});
    EXPECT_EQ(panes(hub.remoteAgents()), QStringList{"m1/p1"});
    // A record that was left out must not be polled either.
    EXPECT_EQ(herdr.callsOf(agentsOf("m2")), 0);

    // Which of two records of one id Herdr means is unknown: both are left out.
    clock.advance(8s);
    ASSERT_TRUE(cycles(2));
    // It makes no difference that the second record is disabled and has another target. The shared
    // id alone rules out both.
    EXPECT_TRUE(machines().machines().isEmpty());
    EXPECT_EQ(machines().machineListError(), "A saved SSH machine was left out: Invalid saved SSH machine identity.");

    // With no machine left the loop is back at its slow pace, so 8 seconds would not be enough
    // here.
    clock.advance(60s);
    ASSERT_TRUE(cycles(3));
    EXPECT_EQ(machines().machines().size(), 1);
    EXPECT_EQ(machines().machineListError(), std::nullopt);
}

TEST_F(Machines, AChangedTargetDropsTheOldRowsAtOnce)
{
    // The agent command fails in the same cycle that brings the new target. A failure alone would
    // keep the old rows, so an empty list shows that the changed target dropped them.
    herdr.fake.setScenario(
        {{"machine list --json", sequence({machineList({machine("m1")}), machineList({machine("m1", true, "me@new")})})},
         {"--machine m1 agent list", sequence({reply(agentList({"p1"})), failing("Unreachable.")})}});
    machines().startMachineDiscovery();
    ASSERT_TRUE(cycles(1));
    ASSERT_EQ(hub.remoteAgents().size(), 1);
    clock.advance(8s);
    ASSERT_TRUE(cycles(2));
    EXPECT_TRUE(hub.remoteAgents().isEmpty());
    EXPECT_EQ(machines().machines().first().target, "me@new");
}

TEST_F(Machines, RemoteAgentsFollowTheLocalOnesInTheInventory)
{
    // Connecting needs the schema, the sessions and the local agents. The last two entries serve
    // the machine loop.
    herdr.fake.setScenario({{"api schema --json", schema(1)},
                            {"session list --json", reply(sessionList({{"default", ""}}))},
                            {"--session default agent list", reply(agentList({"local"}))},
                            {"machine list --json", machineList({machine("m1")})},
                            {"--machine m1 agent list", reply(agentList({"remote"}))}});
    // Discovery starts before the hub connects, and the local agent must still come first. The
    // order does not follow from who was asked first.
    machines().startMachineDiscovery();
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return hub.inventory().all.size() == 2; }));
    EXPECT_EQ(panes(hub.inventory().all), QStringList({"/local", "m1/remote"}));
    EXPECT_EQ(panes(hub.managedAgents()), QStringList({"/local", "m1/remote"}));
    hub.disconnect(HerdrClient::Reconnect::keep);
}

TEST_F(Machines, ValidateMachine)
{
    // Each validation reads the list anew and takes the next answer, so the order of the calls
    // below matters.
    herdr.fake.setScenario({{"machine list --json",
                             sequence({machineList({machine("m1"), machine("m2", false)}),
                                       machineList({machine("m1", true, "me@elsewhere")}), failing("No machines.")})}});
    // A validation that does not end in time becomes a failure with its own text, so the tests
    // below can compare errors without first checking for a result.
    const auto validate = [&](const HerdrAgent& agent) {
        return AwaitTask::result(machines().validateMachine(agent)).value_or(Failure{{}, 0, "still running"});
    };
    const QString changed =
        "The saved SSH destination changed or was disabled. Reopen its current agent before sending.";

    EXPECT_TRUE(validate(AgentRows::pane("default", "1")).ok());
    EXPECT_EQ(herdr.fake.calls().size(), 0) << "a local agent needs no command";

    HerdrAgent onM1 = AgentRows::remote("m1", "p1");
    onM1.machine->target = "me@mini";
    onM1.machine->label = "renamed";  // the label does not count
    // Taken from the agent that is valid on "m1", so only the id differs, and the listed "m2" has
    // the same target.
    HerdrAgent onM2 = onM1;
    onM2.machine->id = "m2";
    EXPECT_TRUE(validate(onM1).ok());
    // Starts the sequence again from its first answer. Without this the next call would get the
    // second one, which has no "m2" at all, and the disabled machine would go untested.
    QFile::remove(herdr.fake.logPath() + ".counts");
    EXPECT_EQ(validate(onM2).error(), changed) << "listed, but disabled";
    EXPECT_EQ(validate(onM1).error(), changed) << "target changed";
    // When the list itself fails, Herdr's sentence is passed on. The destination is not said to
    // have changed, since that is unknown.
    EXPECT_EQ(validate(onM1).error(), "No machines.");

    hub.setExecutablePath(TestEnvironment::path("missing/herdr"));
    EXPECT_EQ(validate(onM1).error(), "Herdr is unavailable.");
}

// Pausing, resuming and removing run Herdr's own words; the loop is left alone.
TEST_F(Machines, ChangeMachine)
{
    herdr.fake.setScenario({
        {"machine disable m1", QJsonObject{{"stdout", ""}}},
        {"machine enable m2", failing("machine m2 is busy")},
        {"machine remove m3", QJsonObject{{"stdout", ""}}},
    });
    // As with the validation above, a change that does not end in time comes back as a failure.
    const auto change = [&](SavedMachines::Change what, const QString& id) {
        return AwaitTask::result(machines().changeMachine(what, id)).value_or(Failure{{}, 0, "still running"});
    };
    const struct {
        const char* what;
        SavedMachines::Change change;
        QString id;
        QStringList arguments;
        QString failure;  // empty: succeeds
    } cases[] = {
        {"pause", SavedMachines::Change::pause, "m1", {"machine", "disable", "m1"}, {}},
        {"resume, failing with Herdr's sentence", SavedMachines::Change::resume, "m2", {"machine", "enable", "m2"},
         "machine m2 is busy"},
        {"remove", SavedMachines::Change::remove, "m3", {"machine", "remove", "m3"}, {}},
    };
    for (const auto& c : cases) {
        const Status status = change(c.change, c.id);
        EXPECT_EQ(status.ok() ? QString() : status.error(), c.failure) << c.what;
        // Compares the complete argument list and the count, so a command sent twice or to another
        // id would fail here.
        EXPECT_EQ(herdr.callsOf(c.arguments), 1) << c.what;
    }
    EXPECT_EQ(herdr.callsOf(listMachines), 0) << "a change starts no poll";

    // Taken after the three cases. The refused ids and the missing program below must leave this
    // number as it is.
    const qsizetype before = herdr.fake.calls().size();
    const QString refused = "That saved machine's id can't be passed to Herdr.";
    // "-oX" would be read as an option and the empty id names no machine. Both are refused before
    // a command is started.
    for (const QString& id : {QString("-oX"), QString()}) {
        EXPECT_EQ(change(SavedMachines::Change::remove, id).error(), refused) << id.toStdString();
    }
    EXPECT_EQ(herdr.fake.calls().size(), before) << "an id that reads as an option never reaches Herdr";

    hub.setExecutablePath(TestEnvironment::path("missing/herdr"));
    // The id is fine this time, so the error comes from the missing program and not from the check
    // of the id.
    EXPECT_EQ(change(SavedMachines::Change::pause, "m1").error(), "Herdr is unavailable.");
    EXPECT_EQ(herdr.fake.calls().size(), before);
}

TEST_F(Machines, TeardownEndsTheLoop)
{
    herdr.fake.setScenario({{"machine list --json", machineList({})}});
    // A second hub is used because it has to be destroyed within the test. The fixture's own hub
    // never starts discovery here, so every list command counted below comes from this one.
    auto other = std::make_unique<HerdrClient>();
    QSignalSpy otherEnded(other->savedMachines(), &SavedMachines::cycleFinished);
    other->savedMachines()->startMachineDiscovery();
    ASSERT_TRUE(waitUntil([&] { return otherEnded.count() == 1; }));
    // Destroyed while its loop is waiting out the minute, with the timer still to come.
    other.reset();
    clock.advance(60s);
    // Gives anything that the clock may have woken a chance to run before the calls are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(herdr.callsOf(listMachines), 1);
}
