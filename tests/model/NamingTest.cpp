/*
 * Checks how an agent's labels follow from its context, provider text and host. Rows built by
 * AgentRows are altered in place or listed in small tables, then compared with the expected name.
 * The project label and the grouping key of AgentSummaries are held to the same text, so a change
 * to either rule alone fails here.
 */
#include "model/AgentProvider.h"
#include "model/AgentSummaries.h"
#include "support/AgentRows.h"

#include <gtest/gtest.h>

// An absolute path shrinks to its last part, with or without a closing slash, while other text
// stays whole: "/work/api/" gives "api" but "relative/path" is kept. A machine puts its name in
// front, as in "box · api".
TEST(AgentNaming, ProjectLabel)
{
    HerdrAgent agent = AgentRows::pane("main", "1");
    const struct {
        const char* context;
        bool onMachine;
        const char* label;
    } cases[] = {
        {"/work/api", true, "box · api"}, {"/work/api/", false, "api"}, {"Local session", false, "Local session"},
        {"/", false, "/"},                {"", false, ""},              {"relative/path", true, "box · relative/path"},
    };
    for (const auto& c : cases) {
        agent.context = QString::fromUtf8(c.context);
        // The same agent serves all rows, so the machine is cleared as well as set; otherwise
        // "box" would stay on after the first row.
        agent.machine = c.onMachine ? std::optional(HerdrMachine{"m", "box", "me@box", "main", true}) : std::nullopt;
        EXPECT_EQ(agent.projectLabel(), QString::fromUtf8(c.label)) << c.context;
        EXPECT_EQ(AgentSummaries::projectKey(agent), agent.projectLabel());  // one rule for both
    }
}

// Letter case and extra words don't matter, and "claude" wins when the text holds both names, as
// "codex-claude" shows.
TEST(AgentNaming, KnownProvider)
{
    HerdrAgent agent = AgentRows::pane("main", "1");
    const struct {
        const char* provider;
        std::optional<AgentProvider> known;
    } cases[] = {
        {"claude", AgentProvider::claude},  {"Claude Code", AgentProvider::claude}, {"CODEX", AgentProvider::codex},
        {"codex-claude", AgentProvider::claude}, {"gemini", std::nullopt},         {"", std::nullopt},
    };
    for (const auto& c : cases) {
        agent.provider = QString::fromLatin1(c.provider);
        EXPECT_EQ(agent.knownProvider(), c.known) << c.provider;
    }
}

TEST(AgentNaming, HostAndHostLabel)
{
    HerdrAgent inTerminal = AgentRows::outside(1, "claude", std::nullopt, true);
    // This row is built with the same options as herdrOwned, so the host app alone moves the
    // expected host from Herdr to Terminal.
    inTerminal.externalProcess->hostApp = QStringLiteral("/Applications/Terminal.app");
    HerdrAgent herdrOwned = AgentRows::outside(2, "claude", std::nullopt, true);
    HerdrAgent loose = AgentRows::outside(3);
    const struct {
        HerdrAgent agent;
        AgentHost host;
        std::optional<QString> label;
    } cases[] = {
        {inTerminal, AgentHost::app("/Applications/Terminal.app", "Terminal"), QStringLiteral("Terminal")},
        {herdrOwned, AgentHost::herdr(), QStringLiteral("Herdr")},
        {loose, AgentHost::none(), std::nullopt},
        {AgentRows::live("thread-1"), AgentHost::codexApp(), QStringLiteral("Codex app")},
        {AgentRows::pane("main", "1"), AgentHost::herdr(), QStringLiteral("Herdr")},
        {AgentRows::remote("m1", "1"), AgentHost::herdr(), QStringLiteral("Herdr")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.agent.host(), c.host) << c.agent.title.toStdString();
        EXPECT_EQ(c.agent.hostLabel(), c.label) << c.agent.title.toStdString();
    }
}
