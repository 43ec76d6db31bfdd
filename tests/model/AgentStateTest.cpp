/*
 * Checks the reading of a state word and which states count as ready: idle and done do, while
 * working, blocked and unknown don't.
 */
#include "model/AgentState.h"
#include "model/HerdrAgent.h"

#include <gtest/gtest.h>

// Herdr's words read exactly as spelled; every other word, another case included, is unknown.
TEST(AgentState, HerdrsWordsReadAsTheirState)
{
    const struct {
        const char* word;
        AgentState state;
        bool ready;
    } cases[] = {
        {"idle", AgentState::idle, true},          {"working", AgentState::working, false},
        {"blocked", AgentState::blocked, false},   {"done", AgentState::done, true},
        {"", AgentState::unknown, false},          {"Working", AgentState::unknown, false},
        {" idle", AgentState::unknown, false},     {"unknown", AgentState::unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(agentState(QString::fromUtf8(c.word)), c.state);
        EXPECT_EQ(isReady(c.state), c.ready);
        // Only the word is set, so the agent's state must derive from it and agree with the free
        // function.
        HerdrAgent agent;
        agent.state = QString::fromUtf8(c.word);
        EXPECT_EQ(agent.agentState(), c.state);
    }
}
