/*
 * Checks the state behind the Codex panel, without widgets, against a fake app server that answers
 * from scripts and records what it was sent. A test scripts the replies, builds a state, starts
 * one action and waits until the state is idle, then compares the notice, the tab's data and the
 * requests. Together the tests pin down the shared rules: one action runs at a time, a failure
 * becomes the notice, and a failed load keeps the older data. Others cover what is stored in
 * drafts and preferences, and what is left undone when the panel closes or the hub ends during an
 * action.
 */
#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexLocalServer.h"
#include "codex_state/CodexControlsState.h"
#include "codex_state/CodexFilesState.h"
#include "codex_state/CodexHistoryState.h"
#include "codex_state/CodexModelState.h"
#include "codex_state/CodexQueueState.h"
#include "codex_state/CodexSessionsState.h"
#include "codex_state/CodexTasksState.h"
#include "hub/HerdrClient.h"
#include "platform/TaskHandle.h"
#include "preferences/SkelbrunePreferences.h"

#include "CodexStatePtr.h"

#include "support/AgentRows.h"
#include "support/FakeCodexServer.h"
#include "support/HubSources.h"
#include "support/TestEnvironment.h"
#include "support/DraftKeys.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString thread = "0199a3b4-5c6d-7e8f-9a0b-1c2d3e4f5a6b";
const QString other = "0199a3b4-5c6d-7e8f-9a0b-ffffffffffff";
// Ends the notice when an action may or may not have been done; `refused` takes its place when the
// server answered with an error.
const QString advice = " Refresh before retrying an action whose result is uncertain.";
// After a request the server answered with an error.
const QString refused = " Codex refused the request. Refresh to see the conversation as it is now.";

// Leaving out `next` gives an object without a "nextCursor" key, while an explicit Null gives the
// key with a null value. The tests use both, and numbers too, as the end of a list.
QJsonObject page(const QJsonArray& data, const QJsonValue& next = QJsonValue::Undefined)
{
    QJsonObject result{{"data", data}};
    if (!next.isUndefined()) {
        result.insert("nextCursor", next);
    }
    return result;
}

QJsonObject item(const QString& id)
{
    return QJsonObject{{"id", id}};
}

// A page with one turn. The status "inProgress" makes it the tab's active turn, "completed" leaves
// the tab without one.
QJsonObject turns(const QString& status)
{
    return page(QJsonArray{QJsonObject{{"id", "turn-1"}, {"status", status}}});
}

// The live Codex listing, held until the test opens it.
struct HeldListing {
    platform::TaskHandle gate;
    QList<HerdrAgent> rows;
    // Lets a test wait until an action has got as far as the listing and is held there.
    int calls = 0;

    HerdrClient::AgentListing listing()
    {
        return [this]() -> QCoro::Task<Result<QList<HerdrAgent>>> {
            ++calls;
            // Ends early, when the gate is opened: no time passes in the test.
            const bool waitedOut = co_await gate.sleep(std::chrono::hours(24));
            Q_UNUSED(waitedOut);
            co_return Result<QList<HerdrAgent>>(rows);
        };
    }
};

// The server is declared before the hub, so it is listening when the hub is built and goes after
// it. States are locals of the tests and are let go before both.
class CodexControls : public testing::Test {
protected:
    // Builds the state without starting a load, so a test can set spies and handlers first. The
    // arguments decide between a normal panel and a preview.
    StatePtr make(const QString& tab, const QString& conversation = thread, QStringList arguments = {"skelbrune"})
    {
        CodexControlsState::Services services;
        services.arguments = std::move(arguments);
        return StatePtr(new CodexControlsState(hub, conversation, "/work/project", tab, std::move(services)));
    }

    // Waits for the running action (bounded against a hung test).
    static void settle(const CodexControlsState& state)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, 30000));
    }

    // Shows the panel on `tab` and waits for its first load.
    StatePtr shown(const QString& tab)
    {
        StatePtr state = make(tab);
        state->shown();
        settle(*state);
        return state;
    }

    FakeCodexServer server{CodexLocalServer::socketPath()};
    HerdrClient hub;
};

} // namespace

TEST_F(CodexControls, ASecondActionWhileOneRunsIsDroppedAndSendsNothing)
{
    server.script("thread/queue/list", {page({item("q1")})});
    server.script("thread/turns/list", {turns("completed")});
    StatePtr state = make("Queue");
    // Counts the actions that ran to their end; a dropped one must not add to it.
    QSignalSpy finished(state.get(), &CodexControlsState::finished);
    // The state is busy as soon as this returns, so the second refresh and the archive below both
    // arrive during the first load.
    state->refresh();
    ASSERT_TRUE(state->busy());
    state->refresh();
    state->sessionsTab().confirmArchive();
    settle(*state);
    EXPECT_EQ(finished.count(), 1);
    // Both server calls open with their own handshake, so one queue load shows up as two groups of
    // three methods. A second load would double the list.
    EXPECT_EQ(server.methods(), (QStringList{"initialize", "initialized", "thread/queue/list", "initialize", "initialized",
                                             "thread/turns/list"}));
}

TEST_F(CodexControls, AFailureBecomesTheNoticeAndBusyEnds)
{
    server.addThread(QJsonObject{{"id", other}, {"status", QJsonObject{{"type", "idle"}}}});
    // Answers a read of `thread` with the id of `other`. The archive reads the conversation first
    // and stops at the mismatch, before anything is changed.
    server.on("thread/read", [](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        peer.reply(message.value("id"), QJsonObject{{"thread", QJsonObject{{"id", other}}}});
    });
    StatePtr state = make("Sessions");
    state->sessionsTab().setArchiveID(thread);
    state->sessionsTab().confirmArchive();
    settle(*state);
    EXPECT_EQ(state->notice(), "Codex returned a different conversation.");
    EXPECT_FALSE(server.methods().contains("thread/archive"));

    server.script("thread/list", {QJsonObject{{"error", "Codex is busy."}}});
    state->refresh();
    ASSERT_TRUE(state->busy());
    EXPECT_EQ(state->notice(), std::nullopt);  // cleared when the action starts
    settle(*state);
    // The server's text already ends with a full stop, so none is added before the advice.
    EXPECT_EQ(state->notice(), "Codex is busy." + refused);
}

TEST_F(CodexControls, ATabChangeClearsTheNoticeAndLoadsThatTab)
{
    server.script("model/list", {page({QJsonObject{{"model", "a"}}})});
    StatePtr state = make("Files");
    state->setNotice(QString("Old notice."));
    state->setTab("Model");
    EXPECT_EQ(state->notice(), std::nullopt);
    settle(*state);
    EXPECT_EQ(server.requests("model/list"), (QList<QJsonObject>{QJsonObject{{"limit", 100}}}));
    // With no model marked as default, the first of the list is chosen.
    EXPECT_EQ(state->modelTab().model(), "a");
}

TEST_F(CodexControls, TheFilesTabOnlySetsAndClearsBusy)
{
    StatePtr state = make("Queue");
    state->setNotice(QString("Old notice."));
    QSignalSpy busy(state.get(), &CodexControlsState::busyChanged);
    state->setTab("Files");
    settle(*state);
    // The Files tab has nothing to fetch, but it still goes through the same runner: one signal
    // for the start, one for the end, and the old notice cleared in between without a connection.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    EXPECT_EQ(state->notice(), std::nullopt);
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

TEST_F(CodexControls, WithoutAConversationOnlySessionsIsOffered)
{
    // Without a conversation the other five tabs are not offered.
    EXPECT_EQ(make("Sessions", "")->offeredTabs(), QStringList{"Sessions"});
    EXPECT_EQ(make("Queue")->offeredTabs(), (QStringList{"Queue", "Files", "Model", "Sessions", "History", "Tasks"}));
}

TEST_F(CodexControls, TheDraftAndPickedFilesAreSharedWithTheConversation)
{
    const HerdrAgent agent = AgentRows::live(thread);
    // The hub has to know a live agent for this conversation, since the draft is kept under the
    // agent's id.
    HubSources::setCodexAgents(hub, {agent});
    hub.draftStore()->setDraft(agent.id(), "half a message");
    PreferencesStore& preferences = SkelbrunePreferences::shared();
    // The picked files are stored under the conversation's id, unlike the draft, so they do not
    // depend on an agent.
    preferences.setValue("skelbrune.files." + thread, QStringList{"/tmp/a.txt", "/tmp/b.png"});

    StatePtr state = shown("Files");
    EXPECT_EQ(state->filesTab().draftID(), agent.id());
    EXPECT_EQ(state->filesTab().fileText(), "half a message");
    EXPECT_EQ(state->filesTab().files(), (QStringList{"/tmp/a.txt", "/tmp/b.png"}));

    state->filesTab().setFileText("half a message, finished");
    EXPECT_EQ(hub.draftStore()->draft(agent.id()), "half a message, finished");
    state->filesTab().setFileText("");
    // Emptying the text keeps the key in the draft store; it does not remove the draft.
    EXPECT_TRUE(DraftKeys::all(*hub.draftStore()).contains(agent.id()));
    EXPECT_EQ(hub.draftStore()->draft(agent.id()), "");

    state->filesTab().setFiles({"/tmp/b.png"});
    EXPECT_EQ(preferences.value("skelbrune.files." + thread).toStringList(), QStringList{"/tmp/b.png"});
    state->filesTab().setFiles({});
    // Makes the next call open the store again, so the checks below see what was saved. The
    // reference taken earlier is not used past this point.
    SkelbrunePreferences::reset();
    PreferencesStore& reopened = SkelbrunePreferences::shared();
    // An empty selection is written as an empty list, so the key is still there.
    EXPECT_TRUE(reopened.contains("skelbrune.files." + thread));
    EXPECT_EQ(reopened.value("skelbrune.files." + thread).toStringList(), QStringList{});
}

TEST_F(CodexControls, WithoutALiveAgentTypingWritesNoDraft)
{
    // The live agent belongs to another conversation. There is then no id to keep a draft under,
    // and the typed text must not end up in that agent's draft.
    HubSources::setCodexAgents(hub, {AgentRows::live(other)});
    StatePtr state = shown("Files");
    EXPECT_EQ(state->filesTab().draftID(), std::nullopt);
    state->filesTab().setFileText("typed");
    EXPECT_TRUE(DraftKeys::all(*hub.draftStore()).isEmpty());
}

TEST_F(CodexControls, ArchivingClearsTheRequestAtOnceThenArchivesAndReloadsTheFirstPage)
{
    // The archive reads the conversation before it acts, so the server has to know it, here as
    // idle.
    server.addThread(QJsonObject{{"id", thread}, {"status", QJsonObject{{"type", "idle"}}}});
    server.script("thread/archive", {QJsonObject{}});
    // Opening takes the first page and the reload after the archive takes the second. The third
    // would be used up only by a load too many.
    server.script("thread/list", {page({item("first")}, "page-2"), page({item("second")}), page({item("fresh")})});
    StatePtr state = shown("Sessions");
    ASSERT_TRUE(state->sessionsTab().sessionsCursor().has_value());
    state->sessionsTab().setSearch("fix");

    state->sessionsTab().setArchiveID(thread);
    state->sessionsTab().confirmArchive();
    // Cleared when the action starts, not when it ends, so the question is gone while the archive
    // is still running.
    EXPECT_EQ(state->sessionsTab().archiveID(), std::nullopt);
    EXPECT_TRUE(state->busy());
    settle(*state);
    EXPECT_EQ(server.requests("thread/archive"), (QList<QJsonObject>{QJsonObject{{"threadId", thread}}}));
    const QList<QJsonObject> lists = server.requests("thread/list");
    ASSERT_EQ(lists.size(), 2);
    // The reload carries the search set in the meantime but no cursor, although the first page had
    // left "page-2": it starts from the top again.
    EXPECT_EQ(lists.at(1), (QJsonObject{{"limit", 30}, {"archived", false}, {"useStateDbOnly", true}, {"searchTerm", "fix"}}));
    EXPECT_EQ(state->notice(), "Conversation archived. Saved history remains available.");
    // The filter drops the handshakes. The read has to stand before the archive, because its
    // answer decides whether the archive is sent.
    const QStringList order = server.methods().filter("thread/");
    EXPECT_EQ(order, (QStringList{"thread/list", "thread/read", "thread/archive", "thread/list"}));
}

TEST_F(CodexControls, TheQueueIsLoadedPageByPageWithItsRunningTurn)
{
    // The string "c1" leads to a second request. The number 7 is not a string and ends the list,
    // so two pages are read and not three.
    server.script("thread/queue/list", {page({item("q1")}, "c1"), page({item("q2")}, 7)});
    server.script("thread/turns/list", {turns("inProgress"), turns("completed")});
    StatePtr state = shown("Queue");
    EXPECT_EQ(state->queueTab().queue(), (QList<QJsonObject>{item("q1"), item("q2")}));
    EXPECT_EQ(state->queueTab().activeTurn(), "turn-1");
    EXPECT_EQ(server.requests("thread/queue/list"),
              (QList<QJsonObject>{QJsonObject{{"limit", 100}, {"threadId", thread}},
                                  QJsonObject{{"limit", 100}, {"threadId", thread}, {"cursor", "c1"}}}));
    // Asks for the newest turn alone, as the list is sorted downwards and limited to one. That is
    // enough to tell whether a response is running.
    EXPECT_EQ(server.requests("thread/turns/list").first(),
              (QJsonObject{{"threadId", thread}, {"limit", 1}, {"sortDirection", "desc"}, {"itemsView", "summary"}}));

    state->refresh();
    settle(*state);
    // The second scripted turn is completed, so the reload clears the active turn set by the
    // first.
    EXPECT_EQ(state->queueTab().activeTurn(), std::nullopt);
}

TEST_F(CodexControls, AFailedTurnListKeepsTheNewQueueAndTheOldRunningTurn)
{
    server.script("thread/queue/list", {page({item("q1")}, QJsonValue::Null), page({item("q2")})});
    // The queue and the turn come from two requests, and the queue is kept as soon as it has
    // arrived. When the turn list fails on the refresh, q2 has already replaced q1 while "turn-1"
    // remains from the first load.
    server.script("thread/turns/list", {turns("inProgress"), QJsonObject{{"error", "No turns."}}});
    StatePtr state = shown("Queue");
    ASSERT_EQ(state->queueTab().activeTurn(), "turn-1");
    state->refresh();
    settle(*state);
    EXPECT_EQ(state->queueTab().queue(), QList<QJsonObject>{item("q2")});
    EXPECT_EQ(state->queueTab().activeTurn(), "turn-1");
    EXPECT_EQ(state->notice(), "No turns." + refused);
}

TEST_F(CodexControls, ARepeatedCursorFailsAndKeepsTheOldList)
{
    struct Case {
        QString tab;
        QString method;
        QString message;
        // Counts the entries of the tab under test, so one loop can check three different lists.
        std::function<qsizetype(const CodexControlsState&)> count;
    };
    const QList<Case> cases{
        {"Queue", "thread/queue/list", "Repeated queue page.", [](const CodexControlsState& s) { return s.queueTab().queue().size(); }},
        {"Model", "model/list", "Repeated model page.", [](const CodexControlsState& s) { return s.modelTab().models().size(); }},
        {"Tasks", "thread/backgroundTerminals/list", "Repeated background task page.",
         [](const CodexControlsState& s) { return s.tasksTab().backgroundTasks().size(); }},
    };
    // A queue load also asks for turns; an empty page says that none is running.
    server.script("thread/turns/list", {page({})});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.method.toStdString());
        // The first load takes "kept". The refresh then reads a with the cursor "same" and follows
        // it to b, which gives "same" again. Following it once more could go on without end, so
        // the load fails instead.
        server.script(test.method, {page({item("kept")}), page({item("a")}, "same"), page({item("b")}, "same")});
        StatePtr state = shown(test.tab);
        ASSERT_EQ(test.count(*state), 1);
        state->refresh();
        settle(*state);
        EXPECT_EQ(state->notice(), test.message);
        // Still the one entry from before; a and b together would count 2. Pages reach the list
        // after the last one has been read, not one by one.
        EXPECT_EQ(test.count(*state), 1);
    }
}

TEST_F(CodexControls, TheDefaultModelIsChosenAndEachLoadResetsTheEffort)
{
    const QJsonObject a{{"model", "a"}, {"defaultReasoningEffort", "low"}};
    // Marked as default, so it wins although it comes second. Its effort list has an entry without
    // a "reasoningEffort", which is skipped: three entries give two efforts.
    const QJsonObject b{{"model", "b"}, {"isDefault", true}, {"defaultReasoningEffort", "high"},
                        {"supportedReasoningEfforts", QJsonArray{QJsonObject{{"reasoningEffort", "high"}}, QJsonObject{},
                                                                QJsonObject{{"reasoningEffort", "xhigh"}}}}};
    server.script("model/list", {page({a, b})});
    StatePtr state = shown("Model");
    EXPECT_EQ(state->modelTab().model(), "b");
    EXPECT_EQ(state->modelTab().effort(), "high");
    EXPECT_EQ(state->modelTab().efforts(), (QStringList{"high", "xhigh"}));

    // A choice that was not applied does not survive a reload: coming back to the tab loads the
    // models again and returns the effort from "xhigh" to the default "high".
    state->modelTab().setEffort("xhigh");
    state->setTab("Queue");
    settle(*state);
    state->setTab("Model");
    settle(*state);
    EXPECT_EQ(state->modelTab().effort(), "high");

    // Neither model is marked now, so the first one is chosen, along with its own default effort.
    server.script("model/list", {page({a, QJsonObject{{"model", "c"}}})});
    StatePtr fresh = shown("Model");
    EXPECT_EQ(fresh->modelTab().model(), "a");
    EXPECT_EQ(fresh->modelTab().effort(), "low");
}

TEST_F(CodexControls, SessionsSendTheSearchAsTypedPagesAppendAndAFailedPageKeepsTheList)
{
    // The first load, a page that fails and the second try at the same page. The last cursor is a
    // number and ends the list.
    server.script("thread/list", {page({item("s1")}, "next"), QJsonObject{{"error", "Gone."}}, page({item("s2")}, 3)});
    StatePtr state = shown("Sessions");
    // Spaces are sent as they are, not trimmed away. The first request was made before a search
    // was set and has no "searchTerm" key at all.
    state->sessionsTab().setSearch("   ");
    // Sets the flag without loading, unlike switchArchived(). The three requests counted below are
    // the first load and the two tries for more.
    state->sessionsTab().setArchived(true);
    state->sessionsTab().perform(&CodexSessionsState::moreSessions);
    settle(*state);
    EXPECT_EQ(state->notice(), "Gone." + refused);
    EXPECT_EQ(state->sessionsTab().sessions(), QList<QJsonObject>{item("s1")});
    // The cursor outlives the failure, so the next try asks for the same page again.
    EXPECT_EQ(state->sessionsTab().sessionsCursor(), "next");

    state->sessionsTab().perform(&CodexSessionsState::moreSessions);
    settle(*state);
    EXPECT_EQ(state->sessionsTab().sessions(), (QList<QJsonObject>{item("s1"), item("s2")}));
    EXPECT_EQ(state->sessionsTab().sessionsCursor(), std::nullopt);
    const QList<QJsonObject> sent = server.requests("thread/list");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0), (QJsonObject{{"limit", 30}, {"archived", false}, {"useStateDbOnly", true}}));
    EXPECT_EQ(sent.at(2), (QJsonObject{{"limit", 30}, {"archived", true}, {"useStateDbOnly", true}, {"searchTerm", "   "},
                                       {"cursor", "next"}}));
}

TEST_F(CodexControls, HistoryPagesAppendFromTheirCursor)
{
    server.script("thread/items/list", {page({item("h1")}, "older"), page({item("h2")})});
    StatePtr state = shown("History");
    state->historyTab().perform(&CodexHistoryState::moreHistory);
    settle(*state);
    // The second page goes behind the first. Entries are asked for newest first, so older ones
    // belong at the end.
    EXPECT_EQ(state->historyTab().entries(), (QList<QJsonObject>{item("h1"), item("h2")}));
    EXPECT_EQ(state->historyTab().historyCursor(), std::nullopt);
    EXPECT_EQ(server.requests("thread/items/list").at(1),
              (QJsonObject{{"threadId", thread}, {"limit", 30}, {"sortDirection", "desc"}, {"cursor", "older"}}));
}

TEST_F(CodexControls, PreviewShowsSampleDataAndTouchesNothing)
{
    // With a live agent, typing in the Files tab would normally write a draft, so the empty store
    // at the end is due to the preview.
    const HerdrAgent agent = AgentRows::live(thread);
    HubSources::setCodexAgents(hub, {agent});
    struct Case {
        QStringList arguments;
        QString tab;
    };
    // The value after "--daily-tab" replaces the tab passed to the constructor. With the value
    // missing the panel stays on "Queue", and a name that is no tab is taken as it stands.
    const QList<Case> cases{
        {{"skelbrune", "--preview-codex-daily", "--daily-tab", "Tasks"}, "Tasks"},
        {{"skelbrune", "--preview-codex-daily", "--daily-tab"}, "Queue"},
        {{"skelbrune", "--preview-codex-daily", "--daily-tab", "Elsewhere"}, "Elsewhere"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.join(' ').toStdString());
        StatePtr state = make("Queue", thread, test.arguments);
        // The sample data is filled in at once without an action, so there is nothing to wait for.
        state->shown();
        EXPECT_FALSE(state->busy());
        EXPECT_EQ(state->tab(), test.tab);
        ASSERT_EQ(state->queueTab().queue().size(), 2);
        EXPECT_EQ(state->queueTab().queue().first().value("input").toArray(),
                  CodexDailyAPI::input("Check the project’s tests and explain any failures."));
        EXPECT_EQ(state->modelTab().model(), "gpt-6");
        EXPECT_EQ(state->modelTab().effort(), "medium");
        EXPECT_EQ(state->modelTab().efforts(), (QStringList{"medium", "high"}));
        EXPECT_EQ(state->sessionsTab().sessions().first().value("name").toString(), "Review project changes");
        EXPECT_EQ(state->queueTab().activeTurn(), "preview-turn");
        EXPECT_EQ(state->historyTab().entries().size(), 2);

        // Typing, picking files, changing the tab and refreshing would each store or load
        // something in a normal panel. Here they must neither start an action nor leave a trace.
        state->filesTab().setFileText("typed in preview");
        state->filesTab().setFiles({"/tmp/x"});
        state->setTab("Model");
        state->refresh();
        EXPECT_FALSE(state->busy());
    }
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_TRUE(DraftKeys::all(*hub.draftStore()).isEmpty());
    EXPECT_FALSE(SkelbrunePreferences::shared().contains("skelbrune.files." + thread));
}

TEST_F(CodexControls, ClosingThePanelLetsTheRunningActionFinishThenTheStateGoes)
{
    server.script("thread/queue/list", {page({item("q1")})});
    server.script("thread/turns/list", {turns("inProgress")});
    StatePtr state = make("Queue");
    // Becomes null when the state is destroyed, which tells the test that it has gone without
    // owning it.
    const QPointer<CodexControlsState> alive = state.get();
    QList<QJsonObject> loaded;
    std::optional<QString> turn;
    int finished = 0;
    // Copies the results out while the signal is handled, as the state and its tab no longer exist
    // when the test compares them.
    QObject::connect(&state->queueTab(), &CodexTabState::changed, [&, tab = &state->queueTab()] {
        loaded = tab->queue();
        turn = tab->activeTurn();
    });
    QObject::connect(state.get(), &CodexControlsState::finished, [&] { ++finished; });
    state->refresh();
    ASSERT_TRUE(state->busy());
    state.reset();  // the panel closes while the queue is being read
    // Letting go of the pointer does not destroy a busy state: the object stays until its action
    // has finished, then goes by itself.
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 30000));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(loaded, QList<QJsonObject>{item("q1")});
    EXPECT_EQ(turn, "turn-1");
}

// The hub's end makes a running action stale: it stops at its next await and sets nothing; the runner only
// ends the busy state, and a closed panel's state then goes.
TEST_F(CodexControls, TheHubsEndStopsARunningActionAtItsNextAwait)
{
    // A real file, since the "queue files" case works with what was picked.
    const QString picked = TestEnvironment::writeFile(TestEnvironment::path("notes.md"), "hello");
    server.addThread(QJsonObject{{"id", thread}, {"status", QJsonObject{{"type", "idle"}}}});
    struct Case {
        const char* name;
        QString tab;
        // Finds the tab whose `changed` signal must stay silent in this case.
        CodexTabState& (*tabOf)(const CodexControlsState&);
        std::function<void(CodexControlsState&)> start;
        // Held at the hub's live listing rather than at an app-server call.
        bool atListing;
        // Asked for only after the held await.
        QString later;
        // The panel closes before the hub ends.
        bool closed;
    };
    const QList<Case> cases{
        {"queue load", "Queue", [](const CodexControlsState& s) -> CodexTabState& { return s.queueTab(); },
         [](CodexControlsState& s) { s.refresh(); }, false, "thread/turns/list", false},
        {"archive", "Sessions", [](const CodexControlsState& s) -> CodexTabState& { return s.sessionsTab(); },
         [&](CodexControlsState& s) {
             s.sessionsTab().setArchiveID(thread);
             s.sessionsTab().confirmArchive();
         },
         false, "thread/list", true},
        {"queue files", "Files", [](const CodexControlsState& s) -> CodexTabState& { return s.filesTab(); },
         [&](CodexControlsState& s) {
             s.filesTab().setFiles({picked});
             s.filesTab().setFileText("Read this");
             s.filesTab().perform(&CodexFilesState::queueFiles);
         },
         false, "", false},
        {"resume", "Sessions", [](const CodexControlsState& s) -> CodexTabState& { return s.sessionsTab(); },
         [&](CodexControlsState& s) { s.sessionsTab().perform(&CodexSessionsState::resume, thread); }, true, "", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh listing and hub for each case, because the hub is destroyed halfway through.
        HeldListing held;
        held.rows = {AgentRows::live(thread)};
        HerdrClient::Services services = joinedServices({});
        services.listCodexLive = held.listing();
        auto ending = std::make_unique<HerdrClient>(std::move(services));
        CodexControlsState::Services panel;
        panel.arguments = QStringList{"skelbrune"};
        StatePtr state(new CodexControlsState(*ending, thread, "/work/project", test.tab, std::move(panel)));
        const QPointer<CodexControlsState> alive = state.get();
        test.start(*state);
        ASSERT_TRUE(state->busy());

        // Taken while `state` still points to the object; the cases that close the panel empty the
        // pointer further down.
        CodexTabState* tab = &test.tabOf(*state);
        int tabChanges = 0;
        int finished = 0;
        int closing = 0;
        std::optional<QString> notice;
        // Connected after the start, so the signals that belong to starting the action are not
        // counted. From here on, a change would mean that the action went on after the hub's end.
        QObject::connect(tab, &CodexTabState::changed, [&] { ++tabChanges; });
        QObject::connect(state.get(), &CodexControlsState::finished, [&] { ++finished; });
        QObject::connect(state.get(), &CodexControlsState::closeRequested, [&] { ++closing; });
        QObject::connect(state.get(), &CodexControlsState::changed,
                         [&, controls = state.get()] { notice = controls->notice(); });
        if (test.atListing) {
            // Runs the event loop until the resume is held at the listing. The other cases go
            // straight on, with no turn of the loop since their start, so their first server call
            // is still open when the hub ends.
            ASSERT_TRUE(QTest::qWaitFor([&] { return held.calls == 1; }, 30000));
        }
        if (test.closed) {
            state.reset();
        }
        ending.reset();
        held.gate.cancel();
        // An open panel keeps its state, which only has to stop being busy, while a closed panel's
        // state goes altogether. The null check comes first, so a destroyed state is not asked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull() || !alive->busy(); }, 30000));
        EXPECT_EQ(alive.isNull(), test.closed);
        EXPECT_EQ(notice, std::nullopt);
        EXPECT_EQ(tabChanges, 0);
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(closing, 0);
        // Where a case names a later request, its absence shows that the action stopped at the
        // await it was held at and did not carry on to the next step.
        if (!test.later.isEmpty()) {
            EXPECT_FALSE(server.methods().contains(test.later));
        }
    }
    // The stopped "queue files" action has not touched the picked files: they are still stored
    // under the conversation.
    EXPECT_EQ(SkelbrunePreferences::shared().value("skelbrune.files." + thread).toStringList(), QStringList{picked});
}

// A failed action's notice: its sentence, ended with a full stop where the server's own text has none, then
// what to make of it. A request the server refused (the steer just after the turn ended, say) says it was
// refused; any other failure may have left the action done or not.
TEST_F(CodexControls, AFailedActionsNoticeEndsItsSentenceAndCallsARefusalARefusal)
{
    // Accepting direct input lets the steer get past its own check, so that the first three cases
    // reach the server.
    server.addThread(QJsonObject{{"id", thread}, {"canAcceptDirectInput", true}, {"status", QJsonObject{{"type", "idle"}}}});
    // The server is shared, and each case replaces the answer of the one before, so the order
    // counts. The case that changes the conversation itself stands last, as a steer after it would
    // not be sent.
    const struct {
        const char* name;
        std::function<void()> answer;  // how the server answers "turn/steer"
        QString notice;
    } cases[] = {
        {"refused, the turn just ended",
         [&] { server.script("turn/steer", {QJsonObject{{"error", "no active turn to steer"}}}); },
         "no active turn to steer." + refused},
        {"refused in a whole sentence",
         [&] { server.script("turn/steer", {QJsonObject{{"error", "Expected turn turn-1 is not running!"}}}); },
         "Expected turn turn-1 is not running!" + refused},
        {"the server gone mid-call",
         [&] { server.on("turn/steer", [](FakeCodexServer::Peer& peer, const QJsonObject&) { peer.hangUp(); }); },
         ""},
        {"not accepting input, nothing sent",
         [&] {
             // Replaces the conversation with one that does not say it accepts direct input. The
             // steer then fails before a request is made, so the notice has neither ending.
             server.addThread(QJsonObject{{"id", thread}, {"status", QJsonObject{{"type", "idle"}}}});
         },
         "This conversation is not accepting direct input."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        // A new state for each case, so a notice left by the one before cannot pass for this
        // one's.
        StatePtr state = make("Queue");
        state->queueTab().setPrompt("Also check the docs");
        state->queueTab().perform(&CodexQueueState::steer);
        settle(*state);
        ASSERT_TRUE(state->notice().has_value());
        if (c.notice.isEmpty()) {
            // Its sentence is the connection's; the action may have been done.
            EXPECT_TRUE(state->notice()->endsWith(QString(".") + advice)) << state->notice()->toStdString();
        } else {
            EXPECT_EQ(*state->notice(), c.notice);
        }
        // A failed steer leaves the instruction in the field, whatever the reason, so it does not
        // have to be typed again.
        EXPECT_EQ(state->queueTab().prompt(), "Also check the docs");
    }
}
