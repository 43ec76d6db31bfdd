/*
 * Checks how a title stored in the preferences takes precedence over the one an agent reports, and
 * how renaming writes or removes it. The key is "agentTitle." followed by the agent's id, and
 * titles are read back through the hub's inventory, as a caller would see them.
 */
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"
#include "support/AgentRows.h"
#include "support/HubSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(HerdrAgentTitle, StoredTitleOutlivesTheAgentsOwnUntilRemoved)
{
    HerdrClient hub;
    HerdrAgent agent = AgentRows::pane("main", "1");
    auto& preferences = SkelbrunePreferences::shared();
    const QString key = "agentTitle." + agent.id();
    // Reads the inventory anew on each call, so no row from before a change is compared.
    const auto shown = [&hub](int row) { return hub.inventory().all.at(row).displayTitle(); };
    HubSources::setAgents(hub, {agent});
    EXPECT_EQ(shown(0), "pane 1");

    preferences.setValue(key, "Release work");
    agent.title = "renamed by the agent";
    HubSources::setAgents(hub, {agent});
    EXPECT_EQ(shown(0), "Release work");

    // A stored empty title is the user's choice too.
    preferences.setValue(key, "");
    // The preference was written directly and not through the hub, so the inventory is invalidated
    // before the title is read again.
    hub.invalidateInventory();
    EXPECT_EQ(shown(0), "");

    preferences.remove(key);
    hub.invalidateInventory();
    EXPECT_EQ(shown(0), "renamed by the agent");

    // Keyed by the whole id: the same pane of another session keeps its own title.
    preferences.setValue(key, "Release work");
    HubSources::setAgents(hub, {agent, AgentRows::pane("other", "1")});
    EXPECT_EQ(shown(0), "Release work");
    EXPECT_EQ(shown(1), "pane 1");
}

TEST(HerdrAgentTitle, RenameStoresTheTrimmedNameAndABlankOneRemovesIt)
{
    HerdrClient hub;
    const HerdrAgent agent = AgentRows::pane("main", "1");
    const QString key = "agentTitle." + agent.id();
    HubSources::setAgents(hub, {agent});
    QSignalSpy rebuilt(&hub, &HerdrClient::inventoryChanged);

    hub.renameAgent(agent, "  Release work ");
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(SkelbrunePreferences::shared().value(key), "Release work");
    EXPECT_EQ(hub.inventory().all.at(0).displayTitle(), "Release work");

    hub.renameAgent(agent, "   ");
    EXPECT_EQ(rebuilt.count(), 2);
    // The key must be gone and not merely empty, because a stored empty title would be shown as an
    // empty title instead of "pane 1".
    EXPECT_FALSE(SkelbrunePreferences::shared().contains(key));
    EXPECT_EQ(hub.inventory().all.at(0).displayTitle(), "pane 1");
}
