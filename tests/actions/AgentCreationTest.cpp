/*
 * Tests creating an agent through a HerdrClient and migrating an outside session into Herdr,
 * against a scripted fake herdr that logs the command lines it is given. A test scripts the
 * replies with setScenario, then calls create or migrate, which wait for the task and return a
 * snapshot of the result and the hub's lists. Assertions compare that snapshot, the log, stored
 * titles and recorded events. The scenario must be in place before the call, and the fixture's
 * outside list decides what a scan for external agents finds. Saved-machine tests also install a
 * fake ssh on the hub first.
 */
#include "actions/AgentCreation.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "support/AgentRows.h"
#include "support/AwaitTask.h"
#include "support/FakeSsh.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/RecordedEvents.h"
#include "support/ManualClock.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

namespace {

const QString notReady = "Install and connect Herdr before creating an agent.";
const QString agentUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Matches a generated agent name such as "skelbrune-0f8fad5b-d9c": eight lowercase hex digits, a
// hyphen, then three more. The anchors reject anything longer.
const QRegularExpression agentName("^skelbrune-[0-9a-f]{8}-[0-9a-f]{3}$");
// The new pane's id sits at result.root_pane.pane_id. A reply that puts it elsewhere counts as
// having no pane, as the "no pane id" case below shows.
QJsonObject workspace(const QString& pane) { return reply({{"result", QJsonObject{{"root_pane", QJsonObject{{"pane_id", pane}}}}}}); }
// A result without an error is enough for a start to count as accepted. It also serves as the "*"
// fallback, answering calls a scenario doesn't list by name.
QJsonObject started() { return reply({{"result", QJsonObject{}}}); }

// One Herdr pane running `provider` on conversation `reference`.
QJsonObject paneRunning(const QString& pane, const QString& provider, const QString& reference)
{
    // The session value is what ties a pane to a conversation, so a resume of the same reference
    // can be refused. The provider matters too: a codex pane does not satisfy the detection of a
    // claude launch.
    return {{"pane_id", pane}, {"agent", provider}, {"agent_status", "idle"}, {"terminal_id", "t" + pane},
            {"agent_session", QJsonObject{{"kind", "id"}, {"value", reference}}}};
}

QJsonObject agents(const QJsonArray& panes) { return reply({{"agents", panes}}); }

// What a creation leaves: its result and the hub's lists at the moment it completed.
struct Outcome {
    Result<HerdrAgent> agent;
    QList<HerdrAgent> local;
    QList<HerdrAgent> remote;
    bool active = false;

    // Maps success to a fixed text, so one string comparison covers both outcomes and a failed
    // expectation prints the unexpected error or "<created>".
    [[nodiscard]] QString error() const { return agent ? QStringLiteral("<created>") : agent.error(); }
};

// Reads the hub's lists in the same coroutine that awaited the creation, before control returns to
// the test. Reading them later could show rows changed by a connection that the creation started.
// The hub is held by reference and must outlive the task.
QCoro::Task<Outcome> observed(HerdrClient& hub, QCoro::Task<Result<HerdrAgent>> creation)
{
    Result<HerdrAgent> agent = co_await std::move(creation);
    co_return Outcome{std::move(agent), hub.agents(), hub.remoteAgents(), hub.active()};
}

} // namespace

class Creation : public testing::Test {
protected:
    Creation() { QDir().mkpath(project); }

    HerdrClient::Services services()
    {
        HerdrClient::Services services;
        services.events = &recorded;
        // The lambda reads outside when a scan runs, not when the hub is built, so a test may
        // change the list between calls. The counter lets tests tell a refusal made before
        // scanning from one made after it. Capturing this ties the lambda to the fixture's
        // lifetime.
        services.scanExternal = [this]() -> QCoro::Task<Result<QList<HerdrAgent>>> {
            ++scans;
            QList<HerdrAgent> listed = outside;  // QCoro moves from an lvalue given to co_return
            co_return listed;
        };
        return services;
    }

    // The fixture's local project folder is passed even when a machine is given; the folder on
    // that machine comes from remotePath. An engaged but empty resumeID is not the same as none:
    // it asks for a resume and is refused for claude.
    Outcome create(const QString& provider, const QString& title, std::optional<QString> resumeID = std::nullopt,
                   std::optional<HerdrMachine> machine = std::nullopt,
                   std::optional<QString> remotePath = std::nullopt)
    {
        return *AwaitTask::result(
            observed(hub, hub.createAgent(provider, project, title, std::move(resumeID), std::move(machine),
                                          std::move(remotePath))));
    }

    Outcome migrate(const HerdrAgent& agent, const QString& conversation, const QString& folder)
    {
        return *AwaitTask::result(observed(hub, hub.migrate(agent, conversation, folder)));
    }

    // The fake's log, one line per call, the random agent name checked and shown as "<name>".
    QStringList log() const
    {
        // Arguments are joined with single spaces, so a title of two words appears as "--label
        // Release work" although it is one argument. Expected lines have to be written in the same
        // unquoted form.
        QStringList lines;
        for (const QJsonObject& call : herdr.fake.calls()) {
            QStringList arguments;
            for (const QJsonValue& argument : call["arguments"].toArray()) {
                arguments << argument.toString();
            }
            const qsizetype start = arguments.indexOf("start");
            // Only the argument after the pair "agent start" is replaced. In "--session default
            // agent start NAME --kind claude", start is 3, the word before it is "agent" and the
            // name is at 4. The start > 0 test covers both a missing word (-1) and a leading one,
            // where there is no argument before it to look at.
            if (start > 0 && arguments.at(start - 1) == "agent" && start + 1 < arguments.size()) {
                EXPECT_TRUE(agentName.match(arguments.at(start + 1)).hasMatch()) << arguments.at(start + 1).toStdString();
                arguments[start + 1] = "<name>";
            }
            lines << arguments.join(' ');
        }
        return lines;
    }

    // Looks just for the two commands that create something. Listing sessions or agents and
    // checking or installing an integration may still have happened before a refusal.
    [[nodiscard]] bool createdNothing() const
    {
        const QStringList lines = log();
        return !std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.contains("workspace create") || line.contains("agent start");
        });
    }

    QString project = TestEnvironment::path("projects/api");
    QList<HerdrAgent> outside;
    int scans = 0;
    RecordedEvents recorded;
    HerdrOnPath herdr;
    // Declared last because services() takes the address of recorded and captures the fixture.
    // Members are initialised in declaration order and destroyed in reverse, so the hub is built
    // after the objects it uses and goes away before them.
    HerdrClient hub{services()};
};

TEST_F(Creation, LocallyRunsTheCommandLinesInOrderAndConnects)
{
    // The two integration replies drive the install: the first status says "not installed", so the
    // integration is installed and the status is read again, which then says "current (1)". A
    // session with an empty second field is enough to be used as the default one.
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}}))},
        {"integration status", sequence({textReply("claude: not installed\n"), textReply("claude: current (1)\n")})},
        {"integration install claude", textReply("installed\n")},
        {"--session default workspace create --cwd " + project + " --label Release work --no-focus", workspace("p9")},
        {"--session default agent list", reply(agentList({"p1", "p9"}))},
        {"*", started()},
    });
    QSignalSpy creating(&hub, &HerdrClient::creatingAgentChanged);

    const Outcome outcome = create("claude", "  Release work \n");
    ASSERT_TRUE(outcome.agent) << outcome.error().toStdString();
    EXPECT_EQ(outcome.agent->paneID, "p9");
    EXPECT_EQ(outcome.agent->session, "default");
    // Compares the first seven calls because the creation also starts a connection, which may add
    // calls of its own after them. The agent list comes last: it confirms that the agent showed up
    // in pane p9.
    EXPECT_EQ(log().mid(0, 7), (QStringList{
                                   "session list --json",
                                   "integration status",
                                   "integration install claude",
                                   "integration status",
                                   "--session default workspace create --cwd " + project
                                       + " --label Release work --no-focus",
                                   "--session default agent start <name> --kind claude --pane p9 --timeout 30000",
                                   "--session default agent list",
                               }));
    // The surrounding blanks and the newline are trimmed before the title is used, so the label
    // and the stored title are both "Release work". The preference key is built from the new
    // agent's id.
    EXPECT_EQ(SkelbrunePreferences::shared().value("agentTitle." + outcome.agent->id()), "Release work");
    EXPECT_EQ(hub.integrationSetup()->integrations(), (QList<HerdrIntegration>{{"claude", "current (1)"}}));
    EXPECT_TRUE(outcome.active) << "a connection is started when none is active";
    // One change when the creation claims the hub and one when it lets go. A third would mean the
    // flag flickered during the steps in between.
    EXPECT_EQ(creating.count(), 2);
    EXPECT_FALSE(hub.creatingAgent());
    EXPECT_EQ(hub.launchError(), std::nullopt);
}

TEST_F(Creation, OnlyTheSessionsRowsAreReplaced)
{
    ManualClock clock;
    herdr.fake.setScenario({
        {"api schema --json", reply({{"schemas", QJsonObject{}}, {"protocol", 3}})},
        {"session list --json", reply(sessionList({{"default", ""}, {"work", ""}}))},
        {"--session default agent list", sequence({reply(agentList({"p1", "gone"})), reply(agentList({"p1", "p9"}))})},
        {"--session work agent list", reply(agentList({"w1"}))},
        {"integration status", textReply("claude: current (1)\ncodex: current (2)\n")},
        {"--session default workspace create --cwd " + project + " --label api --no-focus", workspace("p9")},
        {"*", started()},
    });
    hub.connect();
    // Waits for the connection's own integration check as well, since its calls would otherwise
    // land in the log after the position saved in before and break the exact comparison below.
    ASSERT_TRUE(waitUntil([&] { return hub.connected() && !hub.integrationBusy(); }));
    ASSERT_EQ(hub.agents().size(), 3);
    const qsizetype before = log().size();

    // A blank title labels the workspace with the folder's name and stores no title.
    const Outcome outcome = create("claude", " \n ");
    ASSERT_TRUE(outcome.agent) << outcome.error().toStdString();
    EXPECT_EQ(log().mid(before), (QStringList{"session list --json", "integration status",
                                              "--session default workspace create --cwd " + project
                                                  + " --label api --no-focus",
                                              "--session default agent start <name> --kind claude --pane p9 "
                                              "--timeout 30000",
                                              "--session default agent list"}));
    // The default session's first list had p1 and gone, its second has p1 and p9. So gone
    // disappears and p9 is added, while w1 stays although the work session was not listed again.
    // The rows kept from other sessions come first, followed by the fresh ones.
    EXPECT_EQ(AgentRows::ids(outcome.local),
              AgentRows::ids({AgentRows::pane("work", "w1"), AgentRows::pane("default", "p1"),
                              AgentRows::pane("default", "p9")}));
    EXPECT_FALSE(SkelbrunePreferences::shared().contains("agentTitle." + outcome.agent->id()));
}

TEST_F(Creation, ANewCodexConversationStartsWithoutItsDaemon)
{
    // Both spellings of the label are scripted to return p2, so using the wrong one would still
    // create the agent and fail at the log check, which names the reason. With "--label" and
    // "-dash" as separate arguments, the title could be parsed as an option.
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}}))},
        {"integration status", textReply("codex: current (2)\n")},
        {"--session default workspace create --cwd " + project + " --label -dash --no-focus", workspace("p2")},
        {"--session default workspace create --cwd " + project + " --label=-dash --no-focus", workspace("p2")},
        {"--session default agent list", agents({paneRunning("p2", "codex", agentUuid)})},
        {"*", started()},
    });
    const Outcome outcome = create("codex", "-dash");
    ASSERT_TRUE(outcome.agent) << outcome.error().toStdString();
    EXPECT_TRUE(log().contains("--session default workspace create --cwd " + project + " --label=-dash --no-focus"))
        << "a title is never read as an option";
    // Arguments after the bare "--" are meant for the agent itself, not for herdr. The claude
    // launch in the first test has no such part.
    EXPECT_TRUE(log().contains("--session default agent start <name> --kind codex --pane p2 --timeout 30000 -- "
                               "--no-daemon"));
}

TEST_F(Creation, RefusalsCreateNothing)
{
    const QString claudeFile = TestEnvironment::path(".claude/projects/p/" + agentUuid + ".jsonl");
    // The work session's pane holds the UUID in upper case while the resume asks for it in lower
    // case, so the last case also requires a comparison that ignores case.
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}, {"work", ""}}))},
        {"--session default agent list", reply(agentList({"p1"}))},
        {"--session work agent list", agents({paneRunning("w1", "claude", agentUuid.toUpper())})},
        {"integration status", textReply("claude: current (1)\n")},
        {"*", started()},
    });
    const struct {
        QString provider;
        std::optional<QString> resume;
        QList<HerdrAgent> outside;
        QString error;
    } cases[] = {
        {"crush", std::nullopt, {}, notReady},
        {"nobody", std::nullopt, {}, notReady},
        {"claude", "", {},
         QString::fromUtf8("Enter the exact conversation UUID for Codex/Claude, or the provider\u2019s saved ID or "
                           "session path.")},
        {"claude", agentUuid, {AgentRows::outside(7, "codex", claudeFile), AgentRows::outside(8, "claude", claudeFile)},
         "This conversation is still running externally. Stop it in its original terminal before resuming."},
        {"claude", agentUuid, {AgentRows::outside(7, "codex", claudeFile)},
         "This conversation is already running in Herdr. Open its existing agent."},
    };
    // In the fourth case the conversation runs both outside and in Herdr, and the external message
    // wins. In the fifth the outside row points at the same file but belongs to codex, so it does
    // not block a claude resume and the Herdr pane is reported instead.
    for (const auto& entry : cases) {
        outside = entry.outside;
        EXPECT_EQ(create(entry.provider, "t", entry.resume).error(), entry.error) << entry.provider.toStdString();
        EXPECT_FALSE(hub.creatingAgent());
    }
    EXPECT_TRUE(createdNothing()) << log().join('\n').toStdString();
    EXPECT_TRUE(hub.agents().isEmpty());
}

TEST_F(Creation, ASecondCreationIsRefusedWhileOneRuns)
{
    const QString sessions = gate("sessions");
    herdr.fake.setScenario({{"session list --json", held(reply(sessionList({{"default", ""}})), sessions)}});
    auto first = std::make_shared<std::optional<Result<HerdrAgent>>>();
    // The lambda captures nothing and takes the task and slot by value, so both live in the
    // coroutine frame after the temporary lambda is gone. QCoro tasks start at once and keep
    // running when the returned Task is dropped, which lets the test continue while the creation
    // waits at the gate.
    [](QCoro::Task<Result<HerdrAgent>> task, auto slot) -> QCoro::Task<> { *slot = co_await std::move(task); }(
        hub.createAgent("claude", project, ""), first);
    ASSERT_TRUE(waitUntil([&] { return isHeld(sessions); }));
    EXPECT_TRUE(hub.creatingAgent());

    EXPECT_EQ(create("codex", "").error(), notReady);
    EXPECT_TRUE(hub.creatingAgent()) << "the running creation keeps its claim";

    release(sessions);
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
    EXPECT_FALSE(hub.creatingAgent());
}

// Detection, not the start command, decides the outcome: a start that timed out still succeeds if
// p9 is then listed with the right kind. If it isn't, the start's error goes into the message, or
// "Agent not detected yet." when the start reported none.
TEST_F(Creation, ThePaneAndTheDetection)
{
    const QString workspaceLine = "--session default workspace create --cwd " + project + " --label api --no-focus";
    const struct {
        QString name;
        QJsonObject workspace;
        QJsonObject start;
        QJsonObject detection;
        QString error;  // empty: created
    } cases[] = {
        {"no pane id", reply({{"result", QJsonObject{{"root_pane", QJsonObject{{"id", "p9"}}}}}}), started(),
         reply(agentList({"p9"})),
         "Herdr created a workspace but did not return its pane identity. Check Connections before retrying."},
        {"pane id as option", workspace("-p9"), started(), reply(agentList({"p9"})),
         "Herdr created a workspace but did not return its pane identity. Check Connections before retrying."},
        {"failed start, detected", workspace("p9"), {{"error", "Agent start timed out."}}, reply(agentList({"p9"})), ""},
        {"failed start, missing", workspace("p9"), {{"error", "Agent start timed out."}}, reply(agentList({"p1"})),
         "The new Herdr pane p9 needs attention. Agent start timed out. The launch was not retried."},
        {"error in reply, missing", workspace("p9"), reply({{"error", QJsonObject{{"message", "No such kind."}}}}),
         reply(agentList({"p1"})), "The new Herdr pane p9 needs attention. No such kind. The launch was not retried."},
        {"another kind", workspace("p9"), started(), agents({paneRunning("p9", "codex", agentUuid)}),
         "The new Herdr pane p9 needs attention. Agent not detected yet. The launch was not retried."},
    };
    for (const auto& entry : cases) {
        herdr.fake.setScenario({
            {"session list --json", reply(sessionList({{"default", ""}}))},
            {"integration status", textReply("claude: current (1)\n")},
            {workspaceLine, entry.workspace},
            {"--session default agent list", entry.detection},
            {"*", entry.start},
        });
        // A new hub for each case keeps rows and an active connection from one case out of the
        // next, where they would upset the checks on local and active.
        HerdrClient fresh;
        const Outcome outcome = *AwaitTask::result(observed(fresh, fresh.createAgent("claude", project, "")));
        EXPECT_EQ(outcome.error(), entry.error.isEmpty() ? "<created>" : entry.error) << entry.name.toStdString();
        EXPECT_EQ(outcome.local.isEmpty(), !entry.error.isEmpty()) << entry.name.toStdString();
        // Without a usable pane id the creation stops before looking for the agent, and no
        // connection is started. In the other cases it gets that far, and the hub becomes active
        // even when the agent is missing.
        const bool detectionRan = !entry.error.startsWith("Herdr created");
        EXPECT_EQ(outcome.active, detectionRan) << entry.name.toStdString();
        EXPECT_EQ(fresh.launchError(), std::nullopt);
    }
}

TEST_F(Creation, EveryCallIsRecordedAlsoWhenRefused)
{
    (void)create("Crush", "");
    (void)create("nobody", "", "", HerdrMachine{"m1", "Box", "me@box", "default", true});
    QStringList events;
    for (const RecordedEvents::Event& event : recorded.events) {
        const QJsonObject& properties = event.properties;
        // Renders an event as four words. "Crush" is recorded in lower case, the unknown "nobody"
        // becomes "other", and the empty resume id still counts as resumed, giving "agent_started
        // other remote resumed".
        events << QStringList{event.name, properties["agent"].toString(),
                              properties["remote"].toBool() ? "remote" : "local",
                              properties["resumed"].toBool() ? "resumed" : "new"}
                      .join(' ');
    }
    EXPECT_EQ(events, QStringList({"agent_started crush local new", "agent_started other remote resumed"}));
}

// ---- Saved machines ----

namespace {

const HerdrMachine box{"m1", "Box m1", "me@mini", "default", true};

QJsonObject savedBoxList()
{
    // Built from box so that the listing agrees with it field by field. A test that needs a
    // mismatch changes its own copy of box.
    return {{"stdout", QJsonArray{QJsonObject{{"id", box.id}, {"label", box.label}, {"target", box.target},
                                              {"session", box.session}, {"enabled", true}}}}};
}

} // namespace

TEST_F(Creation, ASavedMachineIsCheckedThenReachedOverSsh)
{
    FakeSsh ssh;
    hub.agentCreation()->setSshSystem(ssh.system());
    herdr.fake.setScenario({
        {"machine list --json", savedBoxList()},
        {"--machine m1 agent list", reply(agentList({"r1"}))},
        {"integration status", sequence({textReply("claude: outdated (1)\n"), textReply("claude: current (2)\n")})},
        {"integration install claude", textReply("installed\n")},
        {"*", started()},
    });
    // Changing the label alone is enough to refuse the machine. The check runs against herdr's
    // local machine list, before ssh is used.
    HerdrMachine relabelled = box;
    relabelled.label = "Old name";
    EXPECT_EQ(create("claude", "", std::nullopt, relabelled, "/srv/api").error(),
              "The saved machine changed or is disabled. Refresh Connections.");
    EXPECT_TRUE(ssh.calls().isEmpty());

    // A relative path fails only after the integration was installed there.
    EXPECT_EQ(create("claude", "", std::nullopt, box, "srv/api").error(),
              "Enter an absolute project path on the remote machine.");
    EXPECT_EQ(log(), (QStringList{"machine list --json", "machine list --json", "--machine m1 agent list",
                                  "integration status", "integration install claude", "integration status"}));
    // Of the six logged calls, the status, install and second status went over ssh. The machine
    // and agent lists ran through the herdr on this computer.
    ASSERT_EQ(ssh.calls().size(), 3);
    for (const QJsonObject& call : ssh.calls()) {
        EXPECT_TRUE(call["arguments"].toArray().contains(QJsonValue(box.target)));
    }
    EXPECT_TRUE(hub.integrationSetup()->integrations().isEmpty()) << "a machine's status is not this computer's";
    EXPECT_FALSE(hub.creatingAgent());
}

// The remote herdr runs through what Herdr keeps on this computer about the machine, read when the
// command line is built: its cached path and the connection Herdr shares.
TEST_F(Creation, ASavedMachineIsReachedThroughWhatHerdrKeepsHere)
{
    FakeSsh ssh;
    hub.agentCreation()->setSshSystem(ssh.system());
    herdr.fake.setScenario({
        {"machine list --json", savedBoxList()},
        {"--machine m1 agent list", reply(agentList({"r1"}))},
        {"integration status", textReply("claude: current (2)\n")},
        {"*", started()},
    });
    ssh.remember(box, herdr.fake.program());
    // The relative path stops the creation right after the integration check. As the status is
    // already current, nothing is installed and exactly one ssh command is left to examine.
    EXPECT_EQ(create("claude", "", std::nullopt, box, "srv/api").error(),
              "Enter an absolute project path on the remote machine.");
    ASSERT_EQ(ssh.arguments().size(), 1);
    const QStringList status = ssh.arguments().first();
    EXPECT_TRUE(status.contains("ControlMaster=no"));
    // The remote command is a single argument because ssh hands it to a shell on the other side.
    // The outer single quotes keep the script whole for /bin/sh, and the inner double quotes keep
    // the program path and its arguments apart.
    EXPECT_EQ(status.last(), "/bin/sh -c 'exec \"" + herdr.fake.program() + "\" \"integration\" \"status\"'");
}

TEST_F(Creation, OnASavedMachineOnlyItsRowsAreReplaced)
{
    FakeSsh ssh;
    hub.agentCreation()->setSshSystem(ssh.system());
    herdr.fake.setScenario({
        {"machine list --json", savedBoxList()},
        {"--machine m1 agent list", reply(agentList({"r1", "p9"}))},
        {"integration status", textReply("claude: current (2)\n")},
        {"--machine m1 workspace create --cwd /srv/api --label Remote --no-focus", workspace("p9")},
        {"*", started()},
    });
    const HerdrAgent otherMachine = AgentRows::remote("m2", "x1");
    // Seeds one row on another machine and one stale row on m1. Afterwards m2/x1 must survive,
    // while m1/gone gives way to the listed r1 and p9.
    HubSources::setRemoteAgents(hub, {otherMachine, AgentRows::remote("m1", "gone")});

    const Outcome outcome = create("claude", "Remote", std::nullopt, box, "/srv/api");
    ASSERT_TRUE(outcome.agent) << outcome.error().toStdString();
    EXPECT_EQ(outcome.agent->machine, box);
    EXPECT_EQ(outcome.agent->paneID, "p9");
    EXPECT_EQ(log(), (QStringList{"machine list --json", "--machine m1 agent list", "integration status",
                                  "--machine m1 workspace create --cwd /srv/api --label Remote --no-focus",
                                  "--machine m1 agent start <name> --kind claude --pane p9 --timeout 30000",
                                  "--machine m1 agent list"}));
    QStringList remote;
    for (const HerdrAgent& agent : outcome.remote) {
        remote << agent.machine->id + "/" + agent.paneID;
    }
    EXPECT_EQ(remote, (QStringList{"m2/x1", "m1/r1", "m1/p9"}));
    EXPECT_TRUE(outcome.local.isEmpty());
    EXPECT_FALSE(outcome.active) << "a saved machine needs no local connection";
    EXPECT_EQ(SkelbrunePreferences::shared().value("agentTitle." + outcome.agent->id()), "Remote");
}

// ---- Migration ----

TEST_F(Creation, MigrationRefusesInOrder)
{
    const QString connectHerdr = "Connect Herdr to control this session, or select an exact conversation UUID.";
    const QString noFolder = "Choose an existing project folder.";
    const QString aFile = TestEnvironment::writeFile(TestEnvironment::path("notes.txt"), "x");
    const HerdrAgent running = AgentRows::outside(42, "claude");
    // Each case passes the checks before its own. The scan count shows that the row, the
    // conversation id and the folder are checked before the costlier scan: only the last case,
    // where the same process is found again, reaches it. notes.txt exists but is no folder, so it
    // is refused like a missing path.
    const struct {
        HerdrAgent agent;
        QString conversation;
        QString folder;
        QString error;
        int scans;
    } cases[] = {
        {AgentRows::pane("default", "p1"), agentUuid, project, connectHerdr, 0},
        {AgentRows::outside(42, "claude", std::nullopt, true), agentUuid, project, connectHerdr, 0},
        {running, "conversation-7", project, connectHerdr, 0},
        {running, agentUuid, TestEnvironment::path("missing"), noFolder, 0},
        {running, agentUuid, aFile, noFolder, 0},
        {running, agentUuid, project, "The original terminal is still running. Stop that agent yourself before resuming here.",
         1},
    };
    outside = {AgentRows::outside(7, "codex"), running};
    for (const auto& entry : cases) {
        scans = 0;
        EXPECT_EQ(migrate(entry.agent, entry.conversation, entry.folder).error(), entry.error)
            << entry.error.toStdString();
        EXPECT_EQ(scans, entry.scans) << entry.error.toStdString();
    }
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(Creation, MigrationResumesTheConversationUnderTheAgentsTitle)
{
    const HerdrAgent original = AgentRows::outside(42, "claude");
    SkelbrunePreferences::shared().setValue("agentTitle." + original.id(), "Fix the build");
    HerdrAgent restarted = original;
    // The start time is part of a process's identity. With pid 42 reused, the original counts as
    // gone and the migration may go on; comparing pids alone would refuse it as still running.
    restarted.externalProcess->started = "Mon Dec 14 10:00:00 2026";  // the same pid, a new process
    outside = {restarted};
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}}))},
        {"--session default agent list", reply(agentList({"p9"}))},
        {"integration status", textReply("claude: current (1)\n")},
        {"--session default workspace create --cwd " + project + " --label Fix the build --no-focus", workspace("p9")},
        {"*", started()},
    });
    const Outcome outcome = migrate(original, agentUuid, project);
    ASSERT_TRUE(outcome.agent) << outcome.error().toStdString();
    EXPECT_EQ(outcome.agent->paneID, "p9");
    EXPECT_TRUE(log().contains("--session default agent start <name> --kind claude --pane p9 --timeout 30000 -- "
                               "--resume " + agentUuid));
    EXPECT_EQ(scans, 2) << "the migration's rescan and the creation's conflict check";
}
