#include "preferences/SkelbrunePreferences.h"
#include "support/AgentRows.h"

#include <gtest/gtest.h>

TEST(HerdrAgentTitle, StoredTitleOutlivesTheAgentsOwnUntilRemoved)
{
    HerdrAgent agent = AgentRows::pane("main", "1");
    auto& preferences = SkelbrunePreferences::shared();
    const QString key = "agentTitle." + agent.id();
    EXPECT_EQ(agent.displayTitle(), "pane 1");

    preferences.setValue(key, "Release work");
    agent.title = "renamed by the agent";
    EXPECT_EQ(agent.displayTitle(), "Release work");

    // A stored empty title is the user's choice too.
    preferences.setValue(key, "");
    EXPECT_EQ(agent.displayTitle(), "");

    preferences.remove(key);
    EXPECT_EQ(agent.displayTitle(), "renamed by the agent");

    // Keyed by the whole id: the same pane of another session keeps its own title.
    preferences.setValue(key, "Release work");
    EXPECT_EQ(AgentRows::pane("other", "1").displayTitle(), "pane 1");
}
