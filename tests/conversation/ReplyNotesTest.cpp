/*
 * Runs a real HerdrOutputView over a hub whose agent rows, Codex listing and held queues are
 * planted through HubSources, and checks which reply notes come up. The usual path is to publish
 * the sources, select a row, let the event loop turn, then read visibility relative to the view.
 * One test adds a fake Codex server to follow what the start button sends. The gallery tests plant
 * a conversation as well, render the window to named pictures and compare their size with the
 * view's size hint.
 */
#include "EventTurn.h"
#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestController.h"
#include "cards/CodexRequestCard.h"
#include "conversation/ConversationHubActions.h"
#include "conversation/HerdrOutputView.h"
#include "conversation/ReplyNotes.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "model/HerdrProtocol.h"
#include "preferences/SkelbrunePreferences.h"
#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/CodexThreadIds.h"
#include "support/FakeCodexServer.h"
#include "support/FakeConversationReader.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "ui/PanelTextButton.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace CodexThreadIds;

namespace {

// The window over a hub whose Codex request bridge has joined U1.
struct NotesWindow {
    NotesWindow() : hub(joinedServices({U1}))
    {
        ConversationHubActions actions;
        // A callable that does nothing, since an empty std::function would throw if it were
        // called.
        actions.sendPrompt = [](HerdrClient&) {};
        view = std::make_unique<HerdrOutputView>(hub, [] {}, [](bool) {}, actions);
        view->resize(view->sizeHint());
    }
    // Dereferenced without a check, so the view must already hold a ReplyNotes child.
    [[nodiscard]] ReplyNotes& notes() const { return *view->findChild<ReplyNotes*>(); }
    // Asks whether the widget would be visible if the view were. Plain isVisible() would be false
    // throughout the tests that never show the window.
    [[nodiscard]] bool shown(const QWidget& widget) const { return widget.isVisibleTo(view.get()); }

    ManualClock clock;
    HerdrClient hub;
    // Declared after the hub, so it is destroyed first, while the hub it displays still exists.
    std::unique_ptr<HerdrOutputView> view;
};

// The Codex TUI (pid 12) whose row the user linked, in its picker, to live conversation U2.
HerdrAgent tuiChoosingU2()
{
    const HerdrAgent tui = AgentRows::outside(12, "codex");
    // The choice goes into the shared preferences, not into the row: the returned row carries no
    // trace of U2, and the hub has to find the link by the row's key. It also needs no window, and
    // outlives one.
    SkelbrunePreferences::shared().setValue(*HerdrClient::manualLinkKey(tui), U2);
    return tui;
}

HerdrAgent liveRow(const QString& id, const char* state)
{
    HerdrAgent row = AgentRows::live(id);
    row.state = state;
    return row;
}

} // namespace

// Above the field: a TUI whose chosen conversation the server no longer has loaded says a reply goes to
// what its terminal shows; a live conversation whose queue Codex holds says so, with "Start now". Nothing
// otherwise.
TEST(ReplyNotes, SayWhereAReplyGoesAndThatTheQueueIsHeld)
{
    const struct {
        const char* name;
        std::function<HerdrAgent(HerdrClient&)> setUp;  // lists what the case needs, returns the row opened
        bool elsewhere;
        bool held;
    } cases[] = {
        {"the TUI's chosen conversation is loaded",
         [](HerdrClient& hub) {
             const HerdrAgent tui = tuiChoosingU2();
             HubSources::setExternalAgents(hub, {tui});
             HubSources::publishCodexListing(hub, QList<HerdrAgent>{liveRow(U2, "idle")});
             // U2 is listed here, so the row to open is asked of the hub. The cases below where U2
             // is not loaded open the TUI's row itself.
             return hub.openingAgent(tui);
         },
         false, false},
        {"the server restarted without it",
         [](HerdrClient& hub) {
             const HerdrAgent tui = tuiChoosingU2();
             HubSources::setExternalAgents(hub, {tui});
             // The server answers, but lists only U3 while the link names U2, so the note is
             // expected.
             HubSources::publishCodexListing(hub, QList<HerdrAgent>{liveRow(U3, "idle")});
             return tui;
         },
         true, false},
        {"the server is gone",
         [](HerdrClient& hub) {
             const HerdrAgent tui = tuiChoosingU2();
             HubSources::setExternalAgents(hub, {tui});
             // A failed listing takes the place of a list. The expected result is the same as for
             // a list that lacks U2.
             HubSources::publishCodexListing(hub, HerdrProtocol::failure("The local Codex server is unavailable."));
             return tui;
         },
         true, false},
        {"a TUI with a conversation file of its own",
         [](HerdrClient& hub) {
             // Built without tuiChoosingU2, so this case stores no link; U2 appears only in the
             // file's path. The listing is empty, yet no note is expected, unlike for a linked
             // TUI.
             const HerdrAgent tui = AgentRows::outside(13, "codex", "/home/u/.codex/sessions/rollout-" + U2 + ".jsonl");
             HubSources::setExternalAgents(hub, {tui});
             HubSources::publishCodexListing(hub, QList<HerdrAgent>{});
             return tui;
         },
         false, false},
        {"a live conversation whose queue is held",
         [](HerdrClient& hub) {
             HubSources::publishCodexListing(hub, QList<HerdrAgent>{liveRow(U1, "idle")});
             HubSources::setHeldQueue(hub, U1, QString("q1"));
             return liveRow(U1, "idle");
         },
         false, true},
        {"a live conversation at work",
         [](HerdrClient& hub) {
             HubSources::publishCodexListing(hub, QList<HerdrAgent>{liveRow(U1, "working")});
             return liveRow(U1, "working");
         },
         false, false},
        {"another conversation's queue is held",
         [](HerdrClient& hub) {
             HubSources::publishCodexListing(hub, QList<HerdrAgent>{liveRow(U1, "idle"), liveRow(U3, "idle")});
             // The hold belongs to U3 while U1 is opened, which shows that a hold counts only for
             // its own conversation.
             HubSources::setHeldQueue(hub, U3, QString("q1"));
             return liveRow(U1, "idle");
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window and hub for each case, so that no listing or hold carries over to the next.
        NotesWindow w;
        // The argument is evaluated before the call, so the hub already has the case's sources
        // when the row is selected.
        w.hub.select(c.setUp(w.hub), false);
        endTurn();
        EXPECT_EQ(w.shown(w.notes().elsewhere()), c.elsewhere);
        EXPECT_EQ(w.shown(w.notes().held()), c.held);
        EXPECT_EQ(w.shown(w.notes().startNow()), c.held);
        // The whole widget shows exactly when one of its lines does; with both flags false it must
        // be hidden, not left empty.
        EXPECT_EQ(w.shown(w.notes()), c.elsewhere || c.held);
    }
}

// "Start now" starts the held queue with its first message, as the Codex controls' button does, and only
// when pressed; then the line goes. A refused start keeps the line and says why on the status line.
TEST(ReplyNotes, StartNowRunsTheHeldQueueOnlyWhenPressed)
{
    FakeCodexServer server(CodexLocalServer::socketPath());
    server.addThread({{"id", U1}, {"name", "Fix"}, {"cwd", "/work/project"}, {"canAcceptDirectInput", true},
                      {"status", QJsonObject{{"type", "idle"}}}});
    // Counted down on each request: the first finds 1 and is refused, the second finds 0 and gets
    // a turn.
    int refusals = 1;
    server.on("thread/queue/start", [&](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        if (refusals-- > 0) {
            peer.fail(message["id"], "queue is busy");
        } else {
            peer.reply(message["id"], {{"turn", QJsonObject{{"id", "t1"}, {"status", "inProgress"}}}});
        }
    });
    NotesWindow w;
    const HerdrAgent row = liveRow(U1, "idle");
    HubSources::publishCodexListing(w.hub, QList<HerdrAgent>{row});
    HubSources::setHeldQueue(w.hub, U1, QString("q1"));
    w.hub.select(row, false);
    endTurn();
    ASSERT_TRUE(w.shown(w.notes().startNow()));
    // Selecting the row and showing the button must not have sent anything yet.
    EXPECT_TRUE(server.requests("thread/queue/start").isEmpty());

    const auto start = [&] {
        w.notes().startNow().click();
        // The wait ends as soon as the row is not among the sending ones, so it relies on the
        // click having put it there before returning.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.hub.sendingIDs().contains(row.id()); }, 30000));
        endTurn();
    };
    start();
    // The server's own message, "queue is busy", is set into the sentence on the status line.
    EXPECT_EQ(w.hub.sendStatus().value(row.id()), "Couldn't start the queue: queue is busy.");
    EXPECT_TRUE(w.shown(w.notes().held()));
    start();
    const QJsonObject first{{"threadId", U1}, {"queuedSubmissionId", "q1"}};
    // Exactly two equal requests: the refusal left q1 at the head of the held queue, so the second
    // press names it again, and nothing was retried unasked.
    EXPECT_EQ(server.requests("thread/queue/start"), QList<QJsonObject>({first, first}));
    EXPECT_FALSE(w.shown(w.notes()));
}

// The two lines at the window's size, under a conversation: a TUI's chosen conversation read from its
// file while the terminal runs another, and a message queued after "Cancel action" into a held queue.
TEST(Gallery, ReplyNoteCases)
{
    const struct {
        const char* name;
        bool tui;
        bool compact;
    } cases[] = {
        {"frame-reply-goes-to-the-terminal", true, false},
        {"frame-queue-held", false, false},
        {"frame-queue-held-compact", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Not handed to the window, so it is set up first; its answer is then ready when selecting
        // the row starts a read.
        FakeConversationReader reader;
        reader.answerAtOnce(AgentTranscriptSnapshot{
            {{"1", "user", "Run the command", {}}, {"2", "assistant", "Finished.", {}}},
            AgentSessionDetails{std::nullopt, QString("gpt-5-codex"), std::nullopt}});
        NotesWindow w;
        HerdrAgent shown = liveRow(U1, "idle");
        if (c.tui) {
            shown = tuiChoosingU2();
            shown.context = "/home/me/projects/skelbrune";
            HubSources::setExternalAgents(w.hub, {shown});
            HubSources::publishCodexListing(w.hub, QList<HerdrAgent>{liveRow(U3, "idle")});
        } else {
            shown.title = "Run the command";
            HubSources::publishCodexListing(w.hub, QList<HerdrAgent>{shown});
            HubSources::setHeldQueue(w.hub, U1, QString("q1"));
        }
        w.hub.select(shown, false);
        w.hub.draftStore()->setDraft(shown.id(), "");
        if (!c.tui) {
            w.hub.sends().setStatus(shown.id(), "Queued in the existing Codex session.");
        }
        w.view->panel().setCompact(c.compact);
        // The size hint is taken again after the compact setting, because the picture is compared
        // with the hint below.
        w.view->resize(w.view->sizeHint());
        // Without this wait the picture could be taken before the conversation has been read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.hub.transcript().isEmpty(); }, 30000));
        w.view->show();
        HerdrTestKit::settle();
        // Stops a picture without the note from passing on its size alone.
        ASSERT_TRUE(w.shown(w.notes()));
        const QImage image = Gallery::renderBoth(*w.view, QLatin1String(c.name));
        EXPECT_EQ(image.size(), w.view->sizeHint());
    }
}

// The Codex card that came back after the server hung, in the window: it names the earlier answer as not
// delivered and takes a new one.
TEST(Gallery, ACodexCardWhoseEarlierAnswerWasNotDelivered)
{
    FakeConversationReader reader;
    reader.answerAtOnce(AgentTranscriptSnapshot{{{"1", "user", "Run the command", {}}}, AgentSessionDetails{}});
    NotesWindow w;
    // Casting to a reference throws std::bad_cast if the hub holds another kind of controller, so
    // a wrong setup fails here.
    auto& requests = dynamic_cast<StubCodexRequests&>(w.hub.codexRequests());
    const CodexRequest request = requests.add(
        "item/commandExecution/requestApproval",
        R"({"itemId":"i1","reason":"The test needs it.","command":"touch build/marker","cwd":"/work/project","availableDecisions":["accept","decline"]})");
    // The listed request is a copy that carries U1 as its thread, matching the row selected below.
    // The lambda is called on the spot, which lets the original stay const.
    requests.listed = {[&] {
        CodexRequest onThread = request;
        onThread.threadID = U1;
        return onThread;
    }()};
    // Keyed by the id of the request as listed, so the list has to be filled first.
    requests.refusals.insert(requests.listed.first().id(), CodexRequestController::undelivered);
    HerdrAgent shown = liveRow(U1, "blocked");
    shown.title = "Run the command";
    HubSources::publishCodexListing(w.hub, QList<HerdrAgent>{shown});
    w.hub.select(shown, false);
    w.hub.draftStore()->setDraft(shown.id(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.hub.transcript().isEmpty(); }, 30000));
    w.view->show();
    HerdrTestKit::settle();
    const QImage image = Gallery::renderBoth(*w.view, QLatin1String("frame-codex-answer-not-delivered"));
    EXPECT_EQ(image.size(), w.view->sizeHint());
    const auto* card = w.view->findChild<CodexRequestCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->errorLine().isVisibleTo(w.view.get()));
    // The refusal planted under the request's id must reach the user as this sentence on the card.
    EXPECT_EQ(card->errorLine().text(), "Your earlier answer was not delivered to Codex. Answer again.");
}
