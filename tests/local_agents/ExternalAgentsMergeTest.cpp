/*
 * Pins down how ExternalAgents::merge joins the rows Herdr manages with those found outside it.
 * The tests hand it a managed list, an outside list and a map of references by row id, then
 * compare the ids that come out, in order. A conversation is kept once for a provider, so the same
 * file under another provider keeps a row of its own.
 */
#include "local_agents/ExternalAgents.h"

#include "support/AgentRows.h"

#include <gtest/gtest.h>

using namespace AgentRows;

namespace {
const QString U1 = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const QString U2 = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
QString claudeFile(const QString& uuid) { return "/home/u/.claude/projects/x/" + uuid + ".jsonl"; }
} // namespace

TEST(ExternalAgentsMerge, OneRowPerIdAndConversation)
{
    const HerdrAgent paneA = pane("default", "1", "claude", claudeFile(U1));
    const HerdrAgent paneB = pane("default", "2", "claude", claudeFile(U1));
    const HerdrAgent paneOtherProvider = pane("default", "3", "codex", claudeFile(U1));
    const HerdrAgent shownByPane = outside(10, "claude", claudeFile(U1));
    const HerdrAgent ownConversation = outside(11, "claude", claudeFile(U2));
    const HerdrAgent noConversation = outside(12, "claude");
    const HerdrAgent noConversationOwned = outside(13, "claude", std::nullopt, true);
    // One conversation in two terminals: the one outside Herdr wins though its id sorts later.
    const HerdrAgent ownedTwin = outside(14, "gemini", claudeFile(U2), true);
    const HerdrAgent freeTwin = outside(99, "gemini", claudeFile(U2));
    // The same id as a managed row: the managed row wins.
    HerdrAgent sameID = paneA;
    sameID.externalProcess = outside(15).externalProcess;
    sameID.transcriptReference = std::nullopt;
    sameID.title = "duplicate";

    // The managed rows go in as panes 3, 2, 1 and come out as 1, 3: the result has its own order,
    // and pane 2 gives way to pane 1 although it stands earlier in the list.
    const QList<HerdrAgent> merged = ExternalAgents::merge(
        {paneOtherProvider, paneB, paneA},
        {noConversationOwned, freeTwin, ownedTwin, noConversation, ownConversation, shownByPane, sameID}, {});

    EXPECT_EQ(ids(merged).join(' '), QStringList({paneA.id(), paneOtherProvider.id(), outside(11).id(),
                                                  outside(12).id(), outside(99).id()})
                                         .join(' '));
    // Both rows share one id, so only the title shows which survived.
    EXPECT_EQ(merged[0].title, paneA.title);
}

TEST(ExternalAgentsMerge, ReferencesOverrideRowsOwn)
{
    const HerdrAgent herdrPane = pane("default", "1", "claude", claudeFile(U1));
    const HerdrAgent terminal = outside(10, "claude", claudeFile(U2));
    // The hub knows the terminal runs U1 (a stored link), so the pane's row wins.
    EXPECT_EQ(ids(ExternalAgents::merge({herdrPane}, {terminal}, {{terminal.id(), claudeFile(U1)}})),
              QStringList({herdrPane.id()}));
    // Without the map the terminal's own reference, U2, counts, and both rows stay.
    EXPECT_EQ(ids(ExternalAgents::merge({herdrPane}, {terminal}, {})), QStringList({herdrPane.id(), terminal.id()}));
}
