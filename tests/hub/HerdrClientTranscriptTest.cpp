/*
 * Drives a hub against conversation files written to disk and checks the messages, session details
 * and notice it exposes. In both tests the manual clock and the changed PATH exist before the hub
 * is built, and the agent row is handed over before it is selected. Results arrive through the
 * event loop, so the tests wait for a condition instead of reading straight after select.
 */
#include "hub/HerdrClient.h"
#include "local_agents/AgentTranscriptReader.h"

#include "support/HerdrTestKit.h"
#include "support/AgentRows.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace HerdrTestKit;

// The hub with the built-in transcript reader, on real conversation files.

namespace {

const QString conversationFile = ".claude/projects/-work-project/3f2504e0-4f89-11d3-9a0c-0305e82c3301.jsonl";

// Flattening to role and text lets one comparison check content, order and count together.
QStringList shown(const QList<AgentTranscriptMessage>& messages)
{
    QStringList lines;
    for (const auto& message : messages) {
        lines << message.role + ": " + message.text;
    }
    return lines;
}

} // namespace

TEST(HerdrClientTranscript, PublishesAnOutsideClaudeCodeConversation)
{
    ManualClock clock;
    ScopedEnvironment noHerdr;
    noHerdr.set("PATH", TestEnvironment::path("empty"));
    AgentTranscriptReader::setShared(nullptr);
    // The raw string opens with a line break, so the file starts with an empty line. Of the four
    // records after it, only the user and assistant ones become messages.
    const QString path = TestEnvironment::writeFile(TestEnvironment::path(conversationFile), R"(
{"type":"queue-operation","operation":"enqueue"}
{"type":"user","gitBranch":"main","message":{"role":"user","content":"Fix the build"},"uuid":"u1"}
{"type":"assistant","message":{"model":"claude-opus-4","role":"assistant","content":[{"type":"text","text":"Done."}]},"uuid":"a1"}
{"type":"last-prompt","lastPrompt":"Fix the build"}
)");
    HerdrClient hub;
    const HerdrAgent agent = AgentRows::outside(42, "claude", path);
    HubSources::setExternalAgents(hub, {agent});

    hub.select(agent, true);
    ASSERT_TRUE(waitUntil([&] { return !hub.transcript().isEmpty(); }));
    EXPECT_EQ(shown(hub.transcript()), (QStringList{"user: Fix the build", "assistant: Done."}));
    // The branch comes from the user record and the model from the assistant record; the third
    // value stays unset.
    EXPECT_EQ(hub.sessionDetails(), (AgentSessionDetails{"main", "claude-opus-4", std::nullopt}));
    EXPECT_EQ(hub.transcriptNotice(), std::nullopt);

    // The next refresh shows what was appended.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(R"({"type":"user","message":{"role":"user","content":"Thanks"},"uuid":"u2"})" "\n");
    file.close();
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return hub.transcript().size() == 3; }));
    EXPECT_EQ(hub.transcript().last().text, "Thanks");
}

TEST(HerdrClientTranscript, AConversationOutsideTheHistoryFolderIsRefused)
{
    ManualClock clock;
    ScopedEnvironment noHerdr;
    noHerdr.set("PATH", TestEnvironment::path("empty"));
    AgentTranscriptReader::setShared(nullptr);
    const QString path = TestEnvironment::writeFile(
        TestEnvironment::path("elsewhere/3f2504e0-4f89-11d3-9a0c-0305e82c3301.jsonl"),
        R"({"type":"user","message":{"role":"user","content":"secret"},"uuid":"u1"})" "\n");
    HerdrClient hub;
    const HerdrAgent agent = AgentRows::outside(43, "claude", path);
    HubSources::setExternalAgents(hub, {agent});

    hub.select(agent, true);
    // The transcript is empty from the start, so waiting for the notice is what shows that the
    // file was dealt with.
    ASSERT_TRUE(waitUntil([&] { return hub.transcriptNotice().has_value(); }));
    EXPECT_EQ(hub.transcriptNotice(), "Conversation path is outside the supported local history folder.");
    EXPECT_TRUE(hub.transcript().isEmpty());
}
