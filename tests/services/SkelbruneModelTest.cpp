/*
 * Feeds agent lists and session names into the hub client of a SkelbruneModel and checks what the
 * model makes of them: alerts, groups, rail, notch, frozen order, status text and connection
 * states. A hub change reaches the alerts and onSessionsChanged through a delay that runs on the
 * fixture's ManualClock, so a test must advance the clock before it looks at them. The getters for
 * groups, rail and notch are read right after a change, with no time passing.
 * AgentAlerts::shared() is common to the tests of the process, so its update count is compared
 * with a value taken at the start of a test.
 */
#include "hub/HerdrClient.h"
#include "services/AgentAlerts.h"
#include "services/SkelbruneModel.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The title follows from the id, as in "pane 1" for id "1". Tests keep the returned value and
// compare whole agents later, so every field set here takes part in those comparisons.
HerdrAgent pane(const QString& id, const QString& state, const QString& context = "/work/api")
{
    HerdrAgent agent;
    agent.paneID = id;
    agent.session = "main";
    agent.title = "pane " + id;
    agent.provider = "claude";
    agent.state = state;
    agent.context = context;
    return agent;
}

// The thread id serves both as the pane id and as the transcript reference, with session and
// provider set to mark an agent that has no terminal pane.
HerdrAgent liveOnly(const QString& thread)
{
    HerdrAgent agent;
    agent.paneID = thread;
    agent.session = "codex-live";
    agent.transcriptReference = thread;
    agent.transcriptKind = "id";
    agent.provider = "codex";
    agent.state = "working";
    return agent;
}

// Ids run from "0" to count - 1, so panes(3) after panes(2) keeps the first two agents and adds
// the one with id "2".
QList<HerdrAgent> panes(int count)
{
    QList<HerdrAgent> list;
    for (int i = 0; i < count; ++i) {
        list << pane(QString::number(i), "idle");
    }
    return list;
}

// Turns brace-written pairs into the entry type of the alerts, so that an expected list can be
// compared with lastUpdate() in one step, order included.
QList<AgentAlerts::Entry> entries(const QList<std::pair<HerdrAgent, AgentLight>>& pairs)
{
    QList<AgentAlerts::Entry> list;
    for (const auto& [agent, light] : pairs) {
        list.append({agent, light});
    }
    return list;
}

// One reaction of the model: when it ran and the agents it saw.
struct Reaction {
    QDateTime at;
    qsizetype agents;
};

// The clock is declared before the model, so it is in place when the model is built and is still
// there while the model is destroyed.
class Model : public testing::Test {
protected:
    Model()
    {
        // The agents are counted when the callback runs, not when the hub changes, so an entry
        // shows which state a delayed reaction saw.
        model->onSessionsChanged = [this] { reactions.append({clock.now(), model->agents().size()}); };
    }

    ManualClock clock;
    std::unique_ptr<SkelbruneModel> model = std::make_unique<SkelbruneModel>(false);
    // Taken from the model, so a test that resets the model must be done with the hub first.
    HerdrClient& hub = model->herdr();
    QList<Reaction> reactions;
};

} // namespace

TEST_F(Model, ABurstOfHubChangesReachesTheModelOnceEndingOnTheFinalState)
{
    const int alertsBefore = AgentAlerts::shared().updateCount();
    // The changes fall at 0, 2, ... 18 ms, all inside one 50 ms interval, so a single reaction has
    // to cover the ten of them.
    for (int i = 1; i <= 10; ++i) {
        HubSources::setAgents(hub, panes(i));
        clock.advance(2ms);
    }
    clock.advance(100ms);
    ASSERT_EQ(reactions.size(), 1);
    EXPECT_EQ(reactions[0].agents, 10);
    EXPECT_EQ(AgentAlerts::shared().updateCount(), alertsBefore + 1);
    EXPECT_EQ(AgentAlerts::shared().lastUpdate().size(), 10);
}

TEST_F(Model, ASteadyStreamOfChangesIsPassedOnAtMostEveryFiftyMilliseconds)
{
    const QDateTime start = clock.now();
    // The changes fall at 0, 10, ... 190 ms, so the stream is longer than several intervals and
    // leaves no quiet gap of 50 ms.
    for (int i = 1; i <= 20; ++i) {
        HubSources::setAgents(hub, panes(i));
        clock.advance(10ms);
    }
    clock.advance(100ms);
    // A delay that started again with every change would give one reaction at the end; several
    // show that changes are passed on while the stream still runs.
    ASSERT_GE(reactions.size(), 4);
    for (qsizetype i = 1; i < reactions.size(); ++i) {
        EXPECT_GE(reactions[i - 1].at.msecsTo(reactions[i].at), 50);
    }
    EXPECT_EQ(reactions.last().agents, 20) << "the last reaction sees the last change";
    // The twentieth change is made at 190 ms, so a reaction that sees 20 agents can't come
    // earlier.
    EXPECT_GE(start.msecsTo(reactions.last().at), 190);
}

TEST_F(Model, TheAlertsGetThePrimaryAgentsWithTheirLightsInInventoryOrder)
{
    const HerdrAgent blocked = pane("1", "blocked");
    const HerdrAgent working = pane("2", "working");
    const HerdrAgent idle = pane("3", "idle");
    // Given as idle, blocked, working but expected as blocked, working, idle: the order comes from
    // the lights, not from the hub's list.
    HubSources::setAgents(hub, {idle, blocked, working});
    HubSources::setCodexAgents(hub, {liveOnly("3f2504e0-4f89-11d3-9a0c-0305e82c3301")});  // no terminal runs it: not primary
    clock.advance(50ms);
    EXPECT_EQ(AgentAlerts::shared().lastUpdate(),
              entries({{blocked, AgentLight::needsYou}, {working, AgentLight::working}, {idle, AgentLight::idle}}));

    // The reaction records state changes before it asks for the lights: a pane that finishes is done.
    HerdrAgent finished = working;
    // The copy keeps the pane id, so the model sees pane 2 go from working to done instead of a
    // new agent.
    finished.state = "done";
    clock.advance(1s);
    HubSources::setAgents(hub, {idle, blocked, finished});
    clock.advance(50ms);
    EXPECT_EQ(AgentAlerts::shared().lastUpdate(),
              entries({{blocked, AgentLight::needsYou}, {finished, AgentLight::done}, {idle, AgentLight::idle}}));
}

TEST_F(Model, WithNoAgentsTheReactionStillRunsAndHandsOverAnEmptyList)
{
    const int alertsBefore = AgentAlerts::shared().updateCount();
    QSignalSpy changed(model.get(), &SkelbruneModel::agentsChanged);
    // A new session name counts as a hub change although no agents come with it.
    hub.setSessionName("work");
    clock.advance(50ms);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reactions.size(), 1);
    EXPECT_EQ(AgentAlerts::shared().updateCount(), alertsBefore + 1);
    EXPECT_TRUE(AgentAlerts::shared().lastUpdate().isEmpty());

    // With the callback unset the alerts must still get their update, hence the count of two in
    // all.
    model->onSessionsChanged = nullptr;
    hub.setSessionName("other");
    clock.advance(50ms);
    EXPECT_EQ(AgentAlerts::shared().updateCount(), alertsBefore + 2) << "an unset slot is skipped";
}

TEST_F(Model, AChangeLeftPendingWhenTheModelGoesDoesNothing)
{
    const int alertsBefore = AgentAlerts::shared().updateCount();
    HubSources::setAgents(hub, panes(2));
    // The clock has not moved since the change, so the reaction is still waiting; the 100 ms that
    // follow would run it if it outlived the model.
    model.reset();
    clock.advance(100ms);
    EXPECT_EQ(AgentAlerts::shared().updateCount(), alertsBefore);
    EXPECT_TRUE(reactions.isEmpty());
}

TEST_F(Model, StatusMessageAndPanelVisibility)
{
    model->setStatusMessage(QString("Checking Codex…"));
    model->setStatusMessage(QString("Checking Codex…"));
    // No time has passed on the clock: a status message calls onSessionsChanged directly and
    // doesn't go through the delay used for hub changes.
    EXPECT_EQ(reactions.size(), 2) << "the same text again still re-lays out the windows";
    model->onSessionsChanged = nullptr;
    model->setStatusMessage(std::nullopt);
    EXPECT_EQ(model->statusMessage(), std::nullopt);

    HubSources::setAgents(hub, panes(2));
    model->freezeAgentOrder(true);
    const auto frozen = model->frozenOrder();
    ASSERT_TRUE(frozen.has_value());
    model->setPanelVisible(true);
    // Showing the panel leaves a frozen order alone, while hiding it drops the order, so the next
    // opening isn't held to an old one.
    EXPECT_EQ(model->frozenOrder(), frozen);
    model->setPanelVisible(false);
    EXPECT_EQ(model->frozenOrder(), std::nullopt);
}

// Only Herdr opens in the terminal this way: without its program nothing runs and the status line says why.
TEST_F(Model, WithoutHerdrNoTerminalOpensForIt)
{
    hub.setExecutablePath(TestEnvironment::path("missing/herdr"));
    EXPECT_FALSE(model->openHerdrInTerminal({"machine", "reconnect", "m1"}));
    EXPECT_EQ(model->statusMessage(),
              "Could not open Terminal: Herdr was not found. Install it or choose its executable below.");
}

TEST_F(Model, GroupsRailAndNotchComeFromTheHubsAgentsAndLights)
{
    // The group name is the last part of the context path with a trailing slash ignored, so
    // "/a/api" and "/c/api/" both land in "api".
    const HerdrAgent apiIdle = pane("1", "idle", "/a/api");
    const HerdrAgent web = pane("2", "working", "/b/web");
    const HerdrAgent apiBlocked = pane("3", "blocked", "/c/api/");
    HubSources::setAgents(hub, {apiIdle, web, apiBlocked});

    const QList<AgentGroup> groups = model->agentGroups();
    EXPECT_EQ(groups, (QList<AgentGroup>{{"api", {apiBlocked, apiIdle}}, {"web", {web}}}));
    // One row for each of the three agents and one for each of the two groups.
    EXPECT_EQ(model->selectorRowCount(), 3 + 2);
    // The rail is sorted across groups: the working web pane stands between the two api panes.
    EXPECT_EQ(model->railAgents(), (QList<RailEntry>{{apiBlocked, AgentLight::needsYou},
                                                     {web, AgentLight::working},
                                                     {apiIdle, AgentLight::idle}}));
    EXPECT_EQ(model->notchLights(), (QList<AgentLight>{AgentLight::needsYou, AgentLight::working, AgentLight::idle}));
    EXPECT_EQ(model->notchSummary(), "1 needs you · 1 working · 1 idle");
    EXPECT_EQ(model->railAgentCount(), 3);
    EXPECT_EQ(model->notchLightCount(), 3);

    // Frozen while the pointer is over the list: an agent that comes to need the user keeps its row.
    model->freezeAgentOrder(true);
    // The two api panes swap states. While frozen, pane 3 stays above pane 1 with their new states
    // shown; after the thaw the blocked pane 1 moves up.
    HerdrAgent apiAsks = apiIdle;
    apiAsks.state = "blocked";
    HerdrAgent apiAnswered = apiBlocked;
    apiAnswered.state = "idle";
    HubSources::setAgents(hub, {apiAsks, web, apiAnswered});
    EXPECT_EQ(model->agentGroups().first().agents, (QList<HerdrAgent>{apiAnswered, apiAsks}));
    model->freezeAgentOrder(false);
    EXPECT_EQ(model->agentGroups().first().agents, (QList<HerdrAgent>{apiAsks, apiAnswered}));

    HubSources::setAgents(hub, {});
    EXPECT_TRUE(model->agentGroups().isEmpty());
    EXPECT_EQ(model->selectorRowCount(), 0);
    // With no agents the summary is a sentence of its own, not a row of zero counts.
    EXPECT_EQ(model->notchSummary(), "No agents running");
}

TEST_F(Model, PublishesTheProvidersSignInStates)
{
    const std::map<AgentProvider, ConnectionState> checking{{AgentProvider::codex, ConnectionState::checking},
                                                            {AgentProvider::claude, ConnectionState::checking}};
    EXPECT_EQ(model->connections(), checking);
    QSignalSpy changed(model.get(), &SkelbruneModel::connectionsChanged);
    // The new states are read straight after the call, and two providers changing together give
    // one signal.
    model->refreshConnections();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->connections().at(AgentProvider::codex), ConnectionState::missing) << "no program on the path";
    EXPECT_EQ(model->connections().at(AgentProvider::claude), ConnectionState::missing);
}
