/*
 * Runs the panel's state objects, without widgets, against the real Codex app server, with a local
 * HTTP server in the place of the model service. Each test starts both servers, builds a state for
 * a conversation, sets up a tab, performs one of its actions and waits until the state is idle
 * before it reads the notice and the reloaded lists. What reached the model is checked from the
 * request bodies the HTTP server kept. The steps inside a test build on one another, so their
 * order matters. Without the Codex program the tests are skipped.
 */
#include "codex_state/CodexControlsState.h"
#include "codex_state/CodexFilesState.h"
#include "codex_state/CodexModelState.h"
#include "codex_state/CodexQueueState.h"
#include "codex_state/CodexSessionsState.h"
#include "hub/HerdrClient.h"

#include "CodexStatePtr.h"

#include "support/LocalHttpServer.h"
#include "support/RealCodex.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int bound = 60000;  // against a hung run, never a timing assertion

// Loads nothing by itself: the first request goes out when a test calls refresh() or setTab().
StatePtr controls(HerdrClient& hub, const QString& thread, const QString& tab)
{
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    return StatePtr(new CodexControlsState(hub, thread, TestEnvironment::home(), tab, services));
}

// Must follow each action before the next one, because an action started while another runs is
// dropped.
void settle(const CodexControlsState& state)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, bound));
}

// Looks through the entries loaded for the list now shown, open or archived, so an empty result
// means "not on this list" and not "gone". The entry is a copy and stays valid when a reload
// replaces the list.
std::optional<QJsonObject> listed(const CodexControlsState& state, const QString& id)
{
    const auto& sessions = state.sessionsTab().sessions();
    const auto found = std::find_if(sessions.cbegin(), sessions.cend(),
                                    [&](const QJsonObject& entry) { return CodexSessionsState::sessionID(entry) == id; });
    return found == sessions.cend() ? std::nullopt : std::optional(*found);
}

} // namespace

// The loaders against the real Codex app server, offline: the model catalogue it bundles and an empty
// conversation store.
TEST(CodexControlsRealServer, ModelsComeFromTheBundledCatalogueAndAnEmptyStoreListsNothing)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    LocalHttpServer model;
    // The model service refuses each request, so a model list that still arrives cannot have come
    // from it.
    model.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Response{503, {}, "text/plain"}; });
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();

    HerdrClient hub;
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    // No conversation is given: the model list and the saved conversations load without one.
    auto* state = new CodexControlsState(hub, {}, "Saved conversations", "Model", services);
    const auto settle = [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return !state->busy(); }, 60000)); };
    state->shown();
    settle();
    EXPECT_EQ(state->notice(), std::nullopt);
    ASSERT_FALSE(state->modelTab().models().isEmpty());
    // The state must have picked the model marked as default, with that model's own default
    // effort. The iterator points into the state's list, so it is used up before the next load
    // replaces it.
    const auto marked = std::find_if(state->modelTab().models().cbegin(), state->modelTab().models().cend(),
                                     [](const QJsonObject& entry) { return entry.value("isDefault").toBool(); });
    ASSERT_NE(marked, state->modelTab().models().cend());
    EXPECT_EQ(state->modelTab().model(), marked->value("model").toString());
    EXPECT_EQ(state->modelTab().effort(), marked->value("defaultReasoningEffort").toString());

    // Changing the tab starts that tab's load, so no refresh is needed.
    state->setTab("Sessions");
    settle();
    EXPECT_EQ(state->notice(), std::nullopt);
    EXPECT_TRUE(state->sessionsTab().sessions().isEmpty());
    state->release();
}

// One conversation through the controls' own actions: renamed, archived, restored, resumed, and given
// another model, which its next turn then asks the model service for.
TEST(CodexControlsRealServer, AConversationIsRenamedArchivedRestoredResumedAndGivenAModel)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    LocalHttpServer model;
    model.setHandler(RealCodex::greeting);
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();
    const QString id = RealCodex::startConversation();
    ASSERT_FALSE(id.isEmpty());

    HerdrClient hub;
    const StatePtr state = controls(hub, id, "Sessions");
    // Listed once its first turn has been saved.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The save is noticed only by asking again. Each round lets its load end first, as a
            // refresh during a running one would be dropped.
            state->refresh();
            settle(*state);
            return listed(*state, id).has_value();
        },
        bound))
        << state->notice().value_or("").toStdString();

    {
        SCOPED_TRACE("rename");
        // The order counts: this names the conversation and opens the rename, the next line sets
        // the text, and saveName then sends it and reloads the list.
        state->sessionsTab().startRename(*listed(*state, id));
        state->sessionsTab().setNewName("Smoke test");
        state->sessionsTab().perform(&CodexSessionsState::saveName, id);
        settle(*state);
        EXPECT_EQ(state->notice(), std::nullopt);
        ASSERT_TRUE(listed(*state, id));
        EXPECT_EQ(listed(*state, id)->value("name").toString(), "Smoke test");
    }
    {
        SCOPED_TRACE("archive");
        // The first turn must have ended: a running conversation is not archived.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Confirming clears the request at once, even when the archive then fails, so the
                // id is set again for each try.
                state->sessionsTab().setArchiveID(id);
                state->sessionsTab().confirmArchive();
                settle(*state);
                // A refused try leaves a different notice, and the wait goes round again until the
                // turn has ended.
                return state->notice() == "Conversation archived. Saved history remains available.";
            },
            bound))
            << state->notice().value_or("").toStdString();
        EXPECT_FALSE(listed(*state, id));
        // Unlike a plain change of the flag, this also loads the other list.
        state->sessionsTab().switchArchived(true);
        settle(*state);
        EXPECT_TRUE(listed(*state, id));
    }
    {
        SCOPED_TRACE("restore");
        // The archived list is still the one shown, so a restored conversation disappears from it.
        // It is back in the open list afterwards, with the name given before the archive.
        state->sessionsTab().perform(&CodexSessionsState::restore, id);
        settle(*state);
        EXPECT_EQ(state->notice(), std::nullopt);
        EXPECT_FALSE(listed(*state, id));
        state->sessionsTab().switchArchived(false);
        settle(*state);
        ASSERT_TRUE(listed(*state, id));
        EXPECT_EQ(listed(*state, id)->value("name").toString(), "Smoke test");
    }
    {
        SCOPED_TRACE("resume");
        // Set up before the action, so that a close requested while it runs is counted.
        QSignalSpy closing(state.get(), &CodexControlsState::closeRequested);
        state->sessionsTab().perform(&CodexSessionsState::resume, id);
        settle(*state);
        EXPECT_EQ(state->notice(), std::nullopt);
        EXPECT_EQ(closing.count(), 1);
        // Resuming asks the panel to close when the hub lists the conversation; otherwise it would
        // end with a waiting notice.
        EXPECT_TRUE(std::any_of(hub.codexAgents().cbegin(), hub.codexAgents().cend(),
                                [&](const HerdrAgent& agent) { return agent.paneID == id; }));
    }
    {
        SCOPED_TRACE("model");
        state->setTab("Model");
        settle(*state);
        ASSERT_EQ(state->notice(), std::nullopt);
        // Another model than the one the conversation runs, with a default effort it supports.
        QString picked;
        for (const QString& candidate : state->modelTab().modelIDs()) {
            // Picking a model also sets its default effort, so the check on the next line has to
            // come after the pick. The last candidate that passes is kept.
            state->modelTab().pickModel(candidate);
            if (candidate != "mock-model" && state->modelTab().efforts().contains(state->modelTab().effort())) {
                picked = candidate;
            }
        }
        ASSERT_FALSE(picked.isEmpty());
        // The loop ends with its last candidate selected, which need not be the one that passed.
        state->modelTab().pickModel(picked);
        // Read before applying, so the later comparison does not depend on what the action does to
        // the tab.
        const QString effort = state->modelTab().effort();
        state->modelTab().perform(&CodexModelState::applyModel);
        settle(*state);
        EXPECT_EQ(state->notice(), "Model and effort updated for this conversation.");

        // The count so far is also the index of the next request: with 1 received, the test waits
        // for 2 and reads at(1).
        const qsizetype before = model.requests().size();
        ASSERT_TRUE(RealCodex::startTurn(id, "Say hello again"));
        ASSERT_TRUE(model.waitForRequests(before + 1, bound)) << server.errorOutput().toStdString();
        const QJsonObject sent = QJsonDocument::fromJson(model.requests().at(before).body).object();
        EXPECT_EQ(sent.value("model").toString(), picked);
        EXPECT_EQ(sent.value("reasoning").toObject().value("effort").toString(), effort)
            << model.requests().at(before).body.left(400).toStdString();
    }
}

// The Queue tab against a response that is still running (the model service never answers it): a message
// with a file waits in the queue, is edited there, the running response is steered and stopped, and the
// edited message then starts as the next turn.
TEST(CodexControlsRealServer, AMessageQueuedBehindARunningResponseIsEditedAndStartedAfterTheStop)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    LocalHttpServer model;
    model.setHandler(RealCodex::greeting);
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();
    const QString id = RealCodex::startConversation();
    ASSERT_FALSE(id.isEmpty());
    // The first turn's request must have come in before the answers are turned off.
    ASSERT_TRUE(model.waitForRequests(1, bound));
    // From here requests are taken but not answered, which keeps the next turn running for as long
    // as the test needs it.
    model.setAnswering(false);
    ASSERT_TRUE(RealCodex::startTurn(id, "Keep working"));
    ASSERT_TRUE(model.waitForRequests(2, bound));

    HerdrClient hub;
    const StatePtr state = controls(hub, id, "Queue");
    const QString notes = TestEnvironment::writeFile(TestEnvironment::path("notes.md"), "hello");
    state->setTab("Files");
    settle(*state);
    state->filesTab().addFiles({notes});
    state->filesTab().setFileText("Read this");
    // A response is running, so the message waits in the queue instead of starting.
    state->filesTab().perform(&CodexFilesState::queueFiles);
    settle(*state);
    EXPECT_EQ(state->notice(), "Message with files queued.");

    state->setTab("Queue");
    settle(*state);
    ASSERT_EQ(state->notice(), std::nullopt);
    ASSERT_TRUE(state->queueTab().activeTurn().has_value());
    ASSERT_EQ(state->queueTab().queue().size(), 1);
    // The picked file is part of the message as a line of its own with the local path.
    EXPECT_EQ(CodexQueueState::queueRowText(state->queueTab().queue().first()), "Read this\nSelected local file: " + notes);
    // The id stays the same through the edit, so it serves for saving the message now and for
    // starting it after the stop.
    const QString queued = CodexQueueState::queueID(state->queueTab().queue().first());
    state->queueTab().edit(state->queueTab().queue().first());
    state->queueTab().setQueueText("Read the notes");
    state->queueTab().perform(&CodexQueueState::saveQueued, queued);
    settle(*state);
    EXPECT_EQ(state->notice(), std::nullopt);
    ASSERT_EQ(state->queueTab().queue().size(), 1);
    // The new text replaces the whole message, the line with the file included.
    EXPECT_EQ(CodexQueueState::queueRowText(state->queueTab().queue().first()), "Read the notes");

    state->queueTab().setPrompt("Be brief");
    state->queueTab().perform(&CodexQueueState::steer);
    settle(*state);
    EXPECT_EQ(state->notice(), "Instruction sent to the current response.");
    state->queueTab().perform(&CodexQueueState::interrupt);
    settle(*state);
    EXPECT_EQ(state->notice(), "Stop requested.");
    // The stop is over once the reloaded queue shows no running response.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Once a load shows no active turn, no further one is started.
            if (state->queueTab().activeTurn()) {
                state->refresh();
                settle(*state);
            }
            return !state->queueTab().activeTurn();
        },
        bound));

    // Turned on before the queued message starts, so that its turn gets a response.
    model.setAnswering(true);
    const qsizetype before = model.requests().size();
    state->queueTab().perform(&CodexQueueState::startQueued, queued);
    settle(*state);
    EXPECT_EQ(state->notice(), std::nullopt);
    ASSERT_TRUE(model.waitForRequests(before + 1, bound)) << server.errorOutput().toStdString();
    EXPECT_TRUE(model.requests().at(before).body.contains("Read the notes"));
}
