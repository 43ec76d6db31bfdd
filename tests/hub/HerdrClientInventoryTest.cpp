#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "ConversationIds.h"

#include "support/AgentRows.h"
#include "support/HubSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace AgentRows;
using namespace ConversationIds;

namespace {

QString rollout(const QString& uuid) { return "/home/u/.codex/sessions/rollout-2026-12-14T09-00-00-" + uuid + ".jsonl"; }

const HerdrAgent* findRow(const QList<HerdrAgent>& rows, const QString& id)
{
    for (const auto& row : rows) {
        if (row.id() == id) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

TEST(HerdrClientInventory, LiveRowAbsorbsItsPaneTwin)
{
    HerdrClient hub;
    const HerdrAgent twin = pane("default", "3", "codex", rollout(U1), "t1");
    const HerdrAgent other = pane("default", "4", "claude");
    HerdrAgent thread = live(U1);
    HubSources::setAgents(hub, {twin, other});
    HubSources::setCodexAgents(hub, {thread});

    const auto inventory = hub.inventory();
    ASSERT_EQ(ids(inventory.all), QStringList({thread.id(), other.id()}));
    const HerdrAgent& merged = inventory.all[0];
    EXPECT_EQ(merged.session, "codex-live");
    EXPECT_EQ(merged.title, twin.title);
    EXPECT_EQ(merged.terminalID, std::nullopt);
    EXPECT_EQ(merged.since, std::nullopt);
    EXPECT_EQ(merged.state, thread.state);
    EXPECT_TRUE(merged.acceptsDirectInput);
    EXPECT_EQ(inventory.primary, inventory.all);
    EXPECT_TRUE(inventory.loadedCodex.isEmpty());

    // A user title of the pane shows on the live row, but only once a source is written again.
    SkelbrunePreferences::shared().setValue("agentTitle." + twin.id(), "Release work");
    EXPECT_EQ(hub.inventory().all[0].title, twin.title);
    QSignalSpy codexChanged(&hub, &HerdrClient::codexAgentsChanged);
    HubSources::setCodexAgents(hub, {thread});
    EXPECT_EQ(codexChanged.count(), 0);
    EXPECT_EQ(hub.inventory().all[0].title, "Release work");
}

TEST(HerdrClientInventory, ConversationLoadedByNoTerminalIsOnlyInLoadedCodex)
{
    HerdrClient hub;
    const HerdrAgent thread = live(U2);
    HubSources::setAgents(hub, {pane("default", "1")});
    HubSources::setCodexAgents(hub, {thread});

    auto inventory = hub.inventory();
    EXPECT_NE(findRow(inventory.all, thread.id()), nullptr);
    EXPECT_EQ(findRow(inventory.primary, thread.id()), nullptr);
    EXPECT_EQ(ids(inventory.loadedCodex), QStringList({thread.id()}));

    // An outside Codex terminal running that conversation folds into the live row, which is then shown.
    const HerdrAgent terminal = outside(4242, "codex", rollout(U2));
    HubSources::setExternalAgents(hub, {terminal});
    inventory = hub.inventory();
    EXPECT_EQ(findRow(inventory.all, terminal.id()), nullptr);
    EXPECT_NE(findRow(inventory.primary, thread.id()), nullptr);
    EXPECT_TRUE(inventory.loadedCodex.isEmpty());
}

TEST(HerdrClientInventory, OnlyExactCodexProviderMakesATwin)
{
    HerdrClient hub;
    const HerdrAgent thread = live(U1);
    HubSources::setAgents(hub, {pane("default", "3", "Codex", rollout(U1))});
    HubSources::setCodexAgents(hub, {thread});

    const auto inventory = hub.inventory();
    const HerdrAgent* row = findRow(inventory.all, thread.id());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, thread.title);
    EXPECT_EQ(ids(inventory.loadedCodex), QStringList({thread.id()}));
}

TEST(HerdrClientInventory, RemoteAgentsFollowUnmerged)
{
    HerdrClient hub;
    const HerdrAgent local = pane("default", "3", "codex", rollout(U1));
    const HerdrAgent sameConversation = remote("m1", "3", "codex", rollout(U1));
    const HerdrAgent second = remote("m1", "2");
    HubSources::setAgents(hub, {local});
    HubSources::setRemoteAgents(hub, {sameConversation, second});

    const auto inventory = hub.inventory();
    EXPECT_EQ(ids(inventory.all), QStringList({local.id(), sameConversation.id(), second.id()}));
    EXPECT_EQ(inventory.primary, inventory.all);
}

TEST(HerdrClientInventory, StoredLinkDecidesTheMerge)
{
    HerdrClient hub;
    const QString path = "/home/u/.claude/projects/x/" + U1 + ".jsonl";
    const HerdrAgent herdrPane = pane("default", "1", "claude", path);
    const HerdrAgent terminal = outside(77, "claude");
    SkelbrunePreferences::shared().setValue(*HerdrClient::manualLinkKey(terminal), path);
    HubSources::setAgents(hub, {herdrPane});
    HubSources::setExternalAgents(hub, {terminal});

    EXPECT_EQ(ids(hub.inventory().all), QStringList({herdrPane.id()}));
}

TEST(HerdrClientInventory, PublishesOnlyChangesButAlwaysDropsTheCache)
{
    HerdrClient hub;
    QSignalSpy externalChanged(&hub, &HerdrClient::externalAgentsChanged);
    QSignalSpy inventoryChanged(&hub, &HerdrClient::inventoryChanged);
    QSignalSpy anyChange(&hub, &HerdrClient::changed);
    const QList<HerdrAgent> rows{outside(1, "claude"), outside(2, "claude")};

    HubSources::setExternalAgents(hub, rows);
    EXPECT_EQ(externalChanged.count(), 1);
    EXPECT_EQ(inventoryChanged.count(), 1);
    const int changesAfterFirst = anyChange.count();

    HubSources::setExternalAgents(hub, rows);
    HubSources::setRemoteAgents(hub, {});
    HubSources::setCodexAgents(hub, {});
    HubSources::setConnectedMachines(hub, {});
    EXPECT_EQ(externalChanged.count(), 1);
    EXPECT_EQ(inventoryChanged.count(), 1);
    EXPECT_EQ(anyChange.count(), changesAfterFirst);

    // Observers of a list's signal already read the new inventory.
    QList<HerdrAgent> seen;
    QObject::connect(&hub, &HerdrClient::externalAgentsChanged, &hub, [&] { seen = hub.inventory().all; });
    HubSources::setExternalAgents(hub, {rows[0]});
    EXPECT_EQ(ids(seen), QStringList({rows[0].id()}));
}

TEST(HerdrClientInventory, OpeningAgent)
{
    const HerdrAgent live1 = live(U1);
    const HerdrAgent live2 = live(U2);
    const HerdrAgent quiet = live(U2, false);
    const struct {
        const char* name;
        HerdrAgent agent;
        QList<HerdrAgent> codex;
        std::optional<HerdrAgent> expected;  // nothing: the agent itself
    } cases[] = {
        {"herdr pane", pane("default", "1", "codex", rollout(U1)), {live1}, std::nullopt},
        {"herdr-owned terminal", outside(5, "codex", rollout(U1), true), {live1}, std::nullopt},
        {"claude terminal", outside(5, "claude", rollout(U1)), {live1}, std::nullopt},
        {"no key, one live accepting input", outside(5, "codex"), {live1}, live1},
        {"no key, two live", outside(5, "codex"), {live1, live2}, std::nullopt},
        {"no key, one live not accepting", outside(5, "codex"), {quiet}, std::nullopt},
        {"key of a live row", outside(5, "codex", rollout(U2)), {live1, live2}, live2},
        {"key of no live row", outside(5, "codex", rollout(U2)), {live1}, std::nullopt},
    };
    for (const auto& c : cases) {
        HerdrClient hub;
        HubSources::setCodexAgents(hub, c.codex);
        EXPECT_EQ(hub.openingAgent(c.agent), c.expected.value_or(c.agent)) << c.name;
    }
}

// The Codex TUI on the app server names no conversation of its own. It may be running any conversation
// of the server that takes input, in its folder, claimed by no other terminal. When that is just one
// (and no second such terminal shares the folder), the terminal's row is that conversation; else the
// terminal's row needs the user while any of them asks, opens the asking one when only one asks, and
// the request counts once in the header. A conversation that asks where no terminal's row can stand for
// it (its TUI's row is linked to another conversation, two TUIs of the folder may be running it, or no
// terminal runs it) is listed as a row of its own, so the request is always seen, and seen once.
TEST(HerdrClientInventory, AnUnnamedCodexTerminalStandsForTheConversationsOfItsFolder)
{
    const auto conversation = [](const QString& id, const char* state, const QString& folder = "/work/project") {
        HerdrAgent row = live(id);
        row.state = state;
        row.context = folder;
        return row;
    };
    const HerdrAgent waiting = conversation(U1, "blocked");
    const HerdrAgent finished = conversation(U2, "idle");
    const HerdrAgent tui = outside(5, "codex");
    HerdrAgent elsewhere = outside(5, "codex");
    elsewhere.context = "/work/other";
    HerdrAgent readOnly = conversation(U2, "blocked");
    readOnly.acceptsDirectInput = false;
    // A TUI whose row the user linked, in its picker, to the conversation it showed before "/new".
    const HerdrAgent linked = outside(7, "codex");
    SkelbrunePreferences::shared().setValue(*HerdrClient::manualLinkKey(linked), U2);
    const struct {
        const char* name;
        QList<HerdrAgent> agents;
        QList<HerdrAgent> external;
        QList<HerdrAgent> codex;
        QString row;       // the row that lights for the waiting conversation, or stands for the first terminal
        QString state;     // its state
        QString terminal;  // the first terminal's own row: its state, empty when its row is a conversation's
        QString opens;     // what opening the first terminal opens
        int needYou;       // the header's count
    } cases[] = {
        {"one terminal", {}, {tui}, {waiting}, waiting.id(), "blocked", "", waiting.id(), 1},
        {"one terminal in another folder", {}, {elsewhere}, {waiting}, waiting.id(), "blocked", "idle", elsewhere.id(), 1},
        {"a pane claims it", {pane("default", "3", "codex", rollout(U1))}, {tui}, {waiting}, waiting.id(), "blocked",
         "idle", tui.id(), 1},
        {"another conversation of the folder", {}, {tui}, {finished, waiting}, tui.id(), "blocked", "blocked",
         waiting.id(), 1},
        {"another conversation elsewhere", {}, {tui}, {conversation(U2, "idle", "/work/other"), waiting},
         waiting.id(), "blocked", "", waiting.id(), 1},
        // The one that takes no input asks as well, with no terminal for it: a row of its own.
        {"the other takes no input", {}, {tui}, {readOnly, waiting}, waiting.id(), "blocked", "", waiting.id(), 2},
        {"two ask", {}, {tui}, {conversation(U2, "blocked"), waiting}, tui.id(), "blocked", "blocked", tui.id(), 1},
        {"none asks", {}, {tui}, {finished, conversation(U1, "working")}, tui.id(), "idle", "idle", tui.id(), 0},
        {"the asking one is a pane's", {pane("default", "3", "codex", rollout(U1))}, {tui}, {finished, waiting},
         finished.id(), "idle", "", finished.id(), 1},
        {"a second terminal in the folder", {}, {tui, outside(6, "codex")}, {waiting}, waiting.id(), "blocked", "idle",
         tui.id(), 1},
        {"two terminals, one elsewhere", {}, {tui, elsewhere}, {waiting}, waiting.id(), "blocked", "", waiting.id(), 1},
        {"its terminal linked to another conversation", {}, {linked}, {finished, waiting}, waiting.id(), "blocked", "",
         finished.id(), 1},
        {"linked and unlinked terminals in the folder", {}, {linked, tui}, {finished, waiting}, waiting.id(), "blocked",
         "", finished.id(), 1},
        {"no terminal", {}, {}, {waiting}, waiting.id(), "blocked", "", "", 1},
        {"no terminal, nothing asks", {}, {}, {finished}, "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HerdrClient hub;
        HubSources::setAgents(hub, c.agents);
        HubSources::setExternalAgents(hub, c.external);
        HubSources::setCodexAgents(hub, c.codex);
        const auto inventory = hub.inventory();
        if (const HerdrAgent* row = findRow(inventory.primary, c.row); !c.row.isEmpty()) {
            if (!row) {
                ADD_FAILURE() << "no row " << c.row.toStdString();
                continue;
            }
            EXPECT_EQ(row->state, c.state);
            // The waiting conversation's card opens from the row that lights.
            EXPECT_EQ(hub.openingAgent(*row).id(), row->isCodexLive() ? row->id() : c.opens);
        }
        if (!c.external.isEmpty()) {
            const HerdrAgent& terminal = c.external.first();
            const HerdrAgent* own = findRow(inventory.primary, terminal.id());
            EXPECT_EQ(own ? own->state : QString(), c.terminal);
            EXPECT_EQ(hub.openingAgent(terminal).id(), c.opens);
        }
        const int needYou = static_cast<int>(std::count_if(inventory.primary.cbegin(), inventory.primary.cend(),
            [&](const HerdrAgent& agent) { return hub.light(agent) == AgentLight::needsYou; }));
        EXPECT_EQ(needYou, c.needYou);
    }
}

TEST(HerdrClientInventory, ConnectionQuestions)
{
    HerdrClient hub;
    const HerdrAgent onMachine = remote("m1", "1");
    EXPECT_FALSE(hub.agentConnected(std::nullopt));
    EXPECT_FALSE(hub.agentConnected(onMachine));
    EXPECT_FALSE(hub.agentConnected(pane("default", "1")));
    EXPECT_FALSE(hub.hasManagedConnection());

    HubSources::setConnectedMachines(hub, {"m1"});
    EXPECT_TRUE(hub.agentConnected(onMachine));
    EXPECT_FALSE(hub.agentConnected(pane("default", "1")));
    EXPECT_TRUE(hub.hasManagedConnection());

    HubSources::setRemoteAgents(hub, {onMachine});
    HubSources::setAgents(hub, {pane("default", "1")});
    EXPECT_EQ(ids(hub.managedAgents()), QStringList({pane("default", "1").id(), onMachine.id()}));
}
