/*
 * Checks the preferences key that ties an agent to a conversation file, and the references read
 * back for it. link() stores a path under manualLinkKey(); linkedReference() and
 * migrationReference() then answer from that path or from what the agent itself reports. The
 * helpers build a new agent at each call, so a link is found again by the agent's fields alone.
 */
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include <gtest/gtest.h>

namespace {

using Reference = std::pair<std::optional<QString>, std::optional<QString>>;

const QString uuid = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");

HerdrAgent pane(const std::optional<QString>& terminal)
{
    HerdrAgent agent;
    agent.session = "default";
    agent.paneID = "3";
    agent.terminalID = terminal;
    return agent;
}

HerdrAgent outside()
{
    HerdrAgent agent;
    agent.session = "external";
    agent.paneID = "77";
    agent.externalProcess = ExternalProcess{77, 1, "", "claude", "pts/2", std::nullopt, 1000};
    return agent;
}

void link(const HerdrAgent& agent, const QString& path)
{
    // The key is used without a check, so the agent must have one: a pane needs a terminal id.
    SkelbrunePreferences::shared().setValue(*HerdrClient::manualLinkKey(agent), path);
}

} // namespace

// The number before the colon is the session's length, 8 for "external" and 7 for "default". It
// keeps session and pane apart: without it "a1" with "2" and "a" with "12" would give the same
// key.
TEST(ConversationLinks, Keys)
{
    HerdrAgent outsideWithTerminal = outside();
    outsideWithTerminal.terminalID = "t";
    HerdrAgent live;
    live.session = "codex-live";
    live.paneID = uuid;

    EXPECT_EQ(HerdrClient::manualLinkKey(outside()), "transcriptLink.8:external77");
    EXPECT_EQ(HerdrClient::manualLinkKey(outsideWithTerminal), "transcriptLink.8:external77");
    EXPECT_EQ(HerdrClient::manualLinkKey(pane("t")), "transcriptLink.7:default3.t");
    EXPECT_EQ(HerdrClient::manualLinkKey(pane(std::nullopt)), std::nullopt);
    EXPECT_EQ(HerdrClient::manualLinkKey(live), std::nullopt);
}

TEST(ConversationLinks, LinkedReference)
{
    const QString linkedPath = "/home/u/.claude/projects/p/" + uuid + ".jsonl";
    link(outside(), linkedPath);
    EXPECT_EQ(HerdrClient::linkedReference(outside()), (Reference{linkedPath, "path"}));
    EXPECT_EQ(HerdrClient::migrationReference(outside()), uuid);

    // The agent's own reference wins over a stored link.
    HerdrAgent reporting = pane("t");
    link(reporting, linkedPath);
    reporting.transcriptReference = "/own.jsonl";
    // A kind the agent did not report stays absent; it is not filled in from the stored link.
    EXPECT_EQ(HerdrClient::linkedReference(reporting), (Reference{"/own.jsonl", std::nullopt}));
    reporting.transcriptKind = "path";
    EXPECT_EQ(HerdrClient::linkedReference(reporting), (Reference{"/own.jsonl", "path"}));

    // A link belongs to one terminal of the pane.
    EXPECT_EQ(HerdrClient::linkedReference(pane("t")), (Reference{linkedPath, "path"}));
    EXPECT_EQ(HerdrClient::linkedReference(pane("u")), Reference{});
    EXPECT_EQ(HerdrClient::migrationReference(pane("u")), std::nullopt);

    HerdrAgent live;
    live.session = "codex-live";
    live.paneID = uuid;
    // The linked reference keeps the id as the agent wrote it, while the migration reference comes
    // out in lower case.
    live.transcriptReference = uuid.toUpper();
    live.transcriptKind = "id";
    EXPECT_EQ(HerdrClient::linkedReference(live), (Reference{uuid.toUpper(), "id"}));
    EXPECT_EQ(HerdrClient::migrationReference(live), uuid);
}

// With "notes-" before the id in the file name, the link still works but gives no migration
// reference.
TEST(ConversationLinks, LinkToAFileNotNamedByAConversationHasNoKey)
{
    link(outside(), "/home/u/notes-" + uuid + ".jsonl");
    EXPECT_EQ(HerdrClient::linkedReference(outside()), (Reference{"/home/u/notes-" + uuid + ".jsonl", "path"}));
    EXPECT_EQ(HerdrClient::migrationReference(outside()), std::nullopt);
}
