/*
 * Exercises linking a transcript file to a selected agent through the client's chooseConversation.
 * A stub replaces the file dialog, a JSONL file is written into the test environment, and results
 * are read from the client's notice and transcript and from the shared preferences. A test lists
 * an agent, selects it, sets the stub's answer and only then chooses. The link is stored under
 * transcriptLink. followed by the agent's id.
 */
#include "actions/AgentCreation.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentTranscriptReader.h"
#include "preferences/SkelbrunePreferences.h"

#include "support/AgentRows.h"
#include "support/AwaitTask.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

namespace {

const QString linkedUuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

// Answers at once with `answer` and keeps what it was asked.
class StubChooser final : public platform::FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFile(Request request) override
    {
        // Recorded before answering, so a cancelled dialog still counts as asked.
        asked.append(request);
        // Moving out of a copy leaves answer intact, which matters because a test later compares
        // the stored link with it.
        std::optional<QString> chosen = answer;  // QCoro moves from an lvalue given to co_return
        co_return chosen;
    }

    // Empty stands for a dialog the user cancelled.
    std::optional<QString> answer;
    QList<Request> asked;
};

// Writes a one-message Claude Code session and returns its path. The message text is what the
// transcript must show first once the link resolves.
QString claudeConversation()
{
    return TestEnvironment::writeFile(
        TestEnvironment::path(".claude/projects/-work-project/" + linkedUuid + ".jsonl"),
                                      R"({"type":"user","message":{"role":"user","content":"Fix the build"},"uuid":"u1"})"
                                      "\n");
}

} // namespace

class Linking : public testing::Test {
protected:
    Linking()
    {
        // Keeps a herdr program installed on the machine from being found through PATH.
        noHerdr.set("PATH", TestEnvironment::path("empty"));
        AgentTranscriptReader::setShared(nullptr);
        // The client and the test hold the same stub, so a test can change answer after this
        // point.
        hub.agentCreation()->setFileChooser(chooser);
    }

    // A failed ASSERT here returns only from this helper, not from the calling test.
    void choose() { ASSERT_TRUE(AwaitTask::finished(hub.chooseConversation())); }

    ScopedEnvironment noHerdr;
    HerdrClient hub;
    std::shared_ptr<StubChooser> chooser = std::make_shared<StubChooser>();
};

TEST_F(Linking, AResolvableFileIsStoredAndShownAtOnce)
{
    const HerdrAgent agent = AgentRows::outside(42, "claude");
    HubSources::setExternalAgents(hub, {agent});
    hub.select(agent, true);
    // Waiting for a notice first gives the final check meaning: the link must clear a notice that
    // was really there.
    ASSERT_TRUE(waitUntil([&] { return hub.transcriptNotice().has_value(); }));
    chooser->answer = claudeConversation();
    // Attached after the selection has settled, so the count leaves out signals emitted while the
    // agent was being set up.
    QSignalSpy inventory(&hub, &HerdrClient::inventoryChanged);

    choose();
    ASSERT_EQ(chooser->asked.size(), 1);
    EXPECT_EQ(chooser->asked.first().title, QString::fromUtf8("Link this agent\u2019s conversation"));
    EXPECT_EQ(chooser->asked.first().message, "Choose the exact session JSONL file for this terminal.");
    EXPECT_EQ(chooser->asked.first().folder, QDir::homePath() + "/.claude/projects");
    EXPECT_EQ(SkelbrunePreferences::shared().stringValue("transcriptLink." + agent.id()), *chooser->answer)
        << hub.transcriptNotice().value_or("").toStdString();
    EXPECT_GE(inventory.count(), 1);
    // Messages may arrive after the choice has finished, so the event loop has to run before they
    // are read.
    ASSERT_TRUE(waitUntil([&] { return !hub.transcript().isEmpty(); }));
    EXPECT_EQ(hub.transcript().first().text, "Fix the build");
    EXPECT_EQ(hub.transcriptNotice(), std::nullopt);
}

TEST_F(Linking, AFileThatDoesNotResolveLeavesTheLinkAndSaysWhy)
{
    const HerdrAgent agent = AgentRows::outside(43, "codex");
    const QString earlier = "/earlier/link.jsonl";
    // Stored beforehand so that a rejected choice has something it could wrongly overwrite.
    SkelbrunePreferences::shared().setValue("transcriptLink." + agent.id(), earlier);
    HubSources::setExternalAgents(hub, {agent});
    hub.select(agent, true);
    chooser->answer = claudeConversation();  // a Claude Code file for a Codex agent

    choose();
    ASSERT_EQ(chooser->asked.size(), 1);
    // The starting folder follows the agent's kind: .codex/sessions here, .claude/projects for a
    // Claude agent.
    EXPECT_EQ(chooser->asked.first().folder, QDir::homePath() + "/.codex/sessions");
    EXPECT_EQ(hub.transcriptNotice(), "Conversation path is outside the supported local history folder.");
    EXPECT_EQ(SkelbrunePreferences::shared().stringValue("transcriptLink." + agent.id()), earlier);
}

TEST_F(Linking, NothingIsAskedOrStoredWithoutALinkableSelectionOrAChoice)
{
    // A usable answer is ready, so the empty asked list below shows that the refusal happens
    // before any dialog opens.
    chooser->answer = claudeConversation();
    choose();  // nothing selected
    const HerdrAgent paneWithoutTerminal = AgentRows::pane("default", "p1");
    HubSources::setAgents(hub, {paneWithoutTerminal});
    hub.select(paneWithoutTerminal, true);
    choose();
    EXPECT_TRUE(chooser->asked.isEmpty());

    const HerdrAgent agent = AgentRows::outside(44, "claude");
    HubSources::setExternalAgents(hub, {agent});
    hub.select(agent, true);
    chooser->answer.reset();  // cancelled
    choose();
    // The two refused attempts added nothing, so this one request is the cancelled one.
    EXPECT_EQ(chooser->asked.size(), 1);
    EXPECT_FALSE(SkelbrunePreferences::shared().contains("transcriptLink." + agent.id()));
}
