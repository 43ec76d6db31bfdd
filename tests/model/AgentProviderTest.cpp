/*
 * Pins two separate vocabularies for a provider: the raw values that agentProvider reads, such as
 * "Claude Code", and the program names, such as "claude". It then sets the exact program lookup
 * beside the looser mention search on the same texts.
 */
#include "model/AgentProvider.h"

#include <gtest/gtest.h>

#include <optional>

TEST(AgentProvider, rawValuesAndPrograms)
{
    EXPECT_EQ(agentProvider("Codex"), AgentProvider::codex);
    EXPECT_EQ(agentProvider("Claude Code"), AgentProvider::claude);
    // A program name is not a raw value: "codex" fails here, though providerOfProgram accepts it
    // below.
    EXPECT_EQ(agentProvider("codex"), std::nullopt);
    EXPECT_EQ(agentProvider("Claude"), std::nullopt);
    EXPECT_EQ(programName(AgentProvider::claude), "claude");
    EXPECT_EQ(allAgentProviders(), QList<AgentProvider>({AgentProvider::codex, AgentProvider::claude}));
}

// The exact reader takes only a program name as written; the mention reader finds one in any case, anywhere.
TEST(AgentProvider, exactProgramAndMentionRules)
{
    struct Case {
        const char* text;
        std::optional<AgentProvider> exact;
        bool mentionsCodex;
        bool mentionsClaude;
    };
    // Mentions have one flag per provider because a text can name both: "codex-claude" sets the
    // two flags yet matches no program exactly. A single leading blank, as in " codex", is enough
    // to defeat the exact match.
    const Case cases[] = {
        {"codex", AgentProvider::codex, true, false},
        {"claude", AgentProvider::claude, false, true},
        {"Codex", std::nullopt, true, false},
        {"CLAUDE", std::nullopt, false, true},
        {"Claude Code", std::nullopt, false, true},
        {" codex", std::nullopt, true, false},
        {"codex-live", std::nullopt, true, false},
        {"my-claude-wrapper", std::nullopt, false, true},
        {"codex-claude", std::nullopt, true, true},
        {"gemini", std::nullopt, false, false},
        {"", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(providerOfProgram(text), c.exact);
        EXPECT_EQ(mentionsProvider(text, AgentProvider::codex), c.mentionsCodex);
        EXPECT_EQ(mentionsProvider(text, AgentProvider::claude), c.mentionsClaude);
    }
}
