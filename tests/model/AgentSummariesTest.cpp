/*
 * Checks how a flat list of agents becomes the grouped selector, the rail and the notch summary.
 * Agents are told apart by pane id, and their lights come from a callback, so a test can change a
 * light without touching the agent. Grouping takes an optional frozen order: without it, agents
 * that need the user rise within their group; with it, rows already shown hold their places.
 */
#include "model/AgentSummaries.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// Agents share session and provider, so tests vary the pane and context. Passing a machine label
// is what makes an agent remote.
HerdrAgent agent(const QString& pane, const QString& context, std::optional<QString> machineLabel = std::nullopt)
{
    HerdrAgent a;
    a.session = QStringLiteral("main");
    a.paneID = pane;
    a.context = context;
    a.provider = QStringLiteral("claude");
    if (machineLabel) {
        a.machine = HerdrMachine{QStringLiteral("m1"), *machineLabel, QStringLiteral("me@mini"), QStringLiteral("s"), true};
    }
    return a;
}

// Lights keyed by pane id; unknown panes are idle.
struct Lights {
    QHash<QString, AgentLight> byPane;
    // The callback captures this and looks up byPane when called, so the Lights object must
    // outlive it, and later changes to the map are seen.
    AgentSummaries::LightOf fn() const
    {
        return [this](const HerdrAgent& a) { return byPane.value(a.paneID, AgentLight::idle); };
    }
};

QStringList panes(const QList<HerdrAgent>& agents)
{
    QStringList result;
    for (const HerdrAgent& a : agents) {
        result << a.paneID;
    }
    return result;
}

QStringList projects(const QList<AgentGroup>& groups)
{
    QStringList result;
    for (const AgentGroup& g : groups) {
        result << g.project;
    }
    return result;
}

} // namespace

TEST(AgentSummaries, ProjectKeys)
{
    struct Case {
        HerdrAgent agent;
        const char* key;
    };
    // An absolute path is cut to its last part, trailing slash or not, while a relative one stays
    // whole. The machine prefix is kept even for an empty context, so remote agents don't merge
    // with local ones.
    const Case cases[] = {
        {agent("1", "/Users/me/work/api"), "api"},
        {agent("2", "/Users/me/work/web/"), "web"},
        {agent("3", "/srv/api", QStringLiteral("mini")), "mini · api"},
        {agent("4", "src/api"), "src/api"},
        {agent("5", ""), ""},
        {agent("6", "", QStringLiteral("mini")), "mini · "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentSummaries::projectKey(c.agent), QString::fromUtf8(c.key)) << c.agent.context.toStdString();
    }
}

TEST(AgentSummaries, EmptyList)
{
    const Lights lights;
    const auto groups = AgentSummaries::agentGroups({}, lights.fn(), std::nullopt);
    EXPECT_TRUE(groups.isEmpty());
    EXPECT_EQ(AgentSummaries::selectorRowCount(0, groups.size()), 0);
    EXPECT_TRUE(AgentSummaries::railAgents({}, lights.fn()).isEmpty());
    const auto notch = AgentSummaries::notchLights({}, lights.fn());
    EXPECT_TRUE(notch.isEmpty());
    EXPECT_EQ(AgentSummaries::notchSummary(notch), "No agents running");
}

TEST(AgentSummaries, GroupsFollowFirstAgentsAndKeepRemoteApart)
{
    const QList<HerdrAgent> agents{agent("1", "/a/api"), agent("2", "/x/web"), agent("3", "/b/api"),
                                   agent("4", "/srv/api", QStringLiteral("mini")), agent("5", "src/api")};
    const Lights lights;
    const auto groups = AgentSummaries::agentGroups(agents, lights.fn(), std::nullopt);
    // Groups stand in the order of their first agents. Panes 1 and 3 share "api" despite different
    // parent folders, but the remote "/srv/api" and the relative "src/api" each get a group.
    EXPECT_EQ(projects(groups), (QStringList{"api", "web", "mini · api", "src/api"}));
    EXPECT_EQ(panes(groups[0].agents), (QStringList{"1", "3"}));
}

TEST(AgentSummaries, UnfrozenGroupPutsNeedsYouFirstAndLeavesOtherLightsInPlace)
{
    const QList<HerdrAgent> agents{agent("idle", "/p"), agent("need1", "/p"), agent("work", "/p"), agent("need2", "/p")};
    Lights lights;
    lights.byPane = {{"need1", AgentLight::needsYou}, {"work", AgentLight::working}, {"need2", AgentLight::needsYou}};
    const auto groups = AgentSummaries::agentGroups(agents, lights.fn(), std::nullopt);
    ASSERT_EQ(groups.size(), 1);
    // This is a split, not a full sort by light: idle stays ahead of work because it came first in
    // the list, though working sorts before idle.
    EXPECT_EQ(panes(groups[0].agents), (QStringList{"need1", "need2", "idle", "work"}));
}

TEST(AgentSummaries, FrozenOrderHoldsRowsAndSendsNewAgentsToTheEndOfTheirGroup)
{
    QList<HerdrAgent> agents{agent("a", "/p"), agent("b", "/p"), agent("x", "/q"), agent("c", "/p")};
    Lights lights;
    lights.byPane = {{"c", AgentLight::needsYou}};
    // With c needing the user, the order captured is c, a, b in group p, then x in group q.
    const QStringList frozen =
        AgentSummaries::displayedOrder(AgentSummaries::agentGroups(agents, lights.fn(), std::nullopt));
    EXPECT_EQ(frozen.size(), 4);

    // b comes to need the user, and a new agent d joins group p before the others in the list.
    lights.byPane.insert("b", AgentLight::needsYou);
    agents.prepend(agent("d", "/p"));
    const auto groups = AgentSummaries::agentGroups(agents, lights.fn(), frozen);
    EXPECT_EQ(projects(groups), (QStringList{"p", "q"}));
    // b keeps its frozen place although it now needs the user, and d goes last although it leads
    // the list.
    EXPECT_EQ(panes(groups[0].agents), (QStringList{"c", "a", "b", "d"}));

    // Unfrozen again, needs-you agents rise.
    const auto unfrozen = AgentSummaries::agentGroups(agents, lights.fn(), std::nullopt);
    // The list now runs d, a, b, x, c, so b and c rise in that order, followed by d and a.
    EXPECT_EQ(panes(unfrozen[0].agents), (QStringList{"b", "c", "d", "a"}));
}

TEST(AgentSummaries, SelectorRowCountAddsHeaderRowsFromTwoGroups)
{
    // Pairs of group count and header rows. A lone group gets no header; from two on, the rows are
    // half the groups, rounded down, plus one: 5 groups give 2 + 1 = 3.
    const std::pair<int, int> headerRows[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {10, 6}};
    for (const auto& [groups, rows] : headerRows) {
        EXPECT_EQ(AgentSummaries::selectorRowCount(0, groups), rows) << groups;
    }
    // Six agent rows plus the two header rows of three groups.
    EXPECT_EQ(AgentSummaries::selectorRowCount(6, 3), 8);
}

TEST(AgentSummaries, RailTakesSixByLightAndNotchTakesAll)
{
    // The pane id is the position in this list, which makes the expected order below traceable.
    const QList<AgentLight> order{AgentLight::done,    AgentLight::needsYou, AgentLight::idle,   AgentLight::working,
                                  AgentLight::needsYou, AgentLight::done,    AgentLight::working};
    QList<HerdrAgent> agents;
    Lights lights;
    for (int i = 0; i < order.size(); ++i) {
        agents << agent(QString::number(i), "/p");
        lights.byPane.insert(QString::number(i), order[i]);
    }

    QStringList rail;
    for (const RailEntry& entry : AgentSummaries::railAgents(agents, lights.fn())) {
        rail << entry.agent.paneID;
        EXPECT_EQ(entry.light, lights.byPane.value(entry.agent.paneID));
    }
    // Ties keep list order: 1 and 4 need the user, 3 and 6 work, 0 and 5 are done. Idle agent 2
    // sorts seventh and falls off the six-entry rail.
    EXPECT_EQ(rail, (QStringList{"1", "4", "3", "6", "0", "5"}));

    const auto notch = AgentSummaries::notchLights(agents, lights.fn());
    EXPECT_EQ(notch, (QList<AgentLight>{AgentLight::needsYou, AgentLight::needsYou, AgentLight::working,
                                        AgentLight::working, AgentLight::done, AgentLight::done, AgentLight::idle}));
    EXPECT_EQ(AgentSummaries::notchSummary(notch), "2 need you · 2 working · 2 done · 1 idle");
}

TEST(AgentSummaries, SummaryLeavesOutMissingLights)
{
    // The summary follows the order of the lights, not of the input, where working comes first.
    EXPECT_EQ(AgentSummaries::notchSummary({AgentLight::working, AgentLight::needsYou, AgentLight::needsYou}),
              "2 need you · 1 working");
    // The verb agrees with the count: "1 needs you", but "2 need you".
    EXPECT_EQ(AgentSummaries::notchSummary({AgentLight::needsYou, AgentLight::idle}), "1 needs you · 1 idle");
    EXPECT_EQ(AgentSummaries::notchSummary({AgentLight::idle}), "1 idle");
}
