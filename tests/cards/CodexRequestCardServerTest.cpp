/*
 * Puts a fake app server, the real request controller and the real card list together and checks
 * which bytes a click on a card sends. The server listens at the path the controller connects to;
 * the controller joins the conversations it is told to watch, and the list turns the pending
 * requests of its own conversation into cards. The server and its reply handlers are set up before
 * the controller starts, and broadcasts wait until the conversation is joined. Handlers run beside
 * the test's thread, so whatever both touch needs a lock.
 */
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestController.h"
#include "cards/CodexControlsStatus.h"
#include "cards/CodexRequestCard.h"
#include "cards/GrowingTextField.h"
#include "cards/CodexRequestList.h"
#include "support/FakeCodexServer.h"
#include "support/WidgetText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The fake app server sends each kind of request to the real controller; the card the list shows for it
// answers, and exactly that answer reaches the server as the request's JSON-RPC result.

namespace {

constexpr int bound = 30000;  // against a hung test, never a timing assertion
const QString U1 = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

// Looks through all push buttons of the card and sends a real mouse click, which a disabled button
// ignores. The assertion leaves just this helper: after a missing title the calling test goes on
// and fails where it waits for the answer.
void click(CodexRequestCard& card, const QString& title)
{
    const auto buttons = card.findChildren<QPushButton*>();
    const auto found = std::find_if(buttons.cbegin(), buttons.cend(), [&](const QPushButton* b) {
        return b->text() == title || b->accessibleName() == title;  // a decision's title may be cut to fit
    });
    ASSERT_NE(found, buttons.cend()) << title.toStdString();
    QTest::mouseClick(*found, Qt::LeftButton);
}

// The two older approval methods carry the conversation as "conversationId", the others as
// "threadId". It changes its own copy of the parameters, so the table row stays without a
// conversation.
QJsonObject withThread(QJsonObject params, const QString& method)
{
    const bool older = method == "execCommandApproval" || method == "applyPatchApproval";
    params.insert(older ? "conversationId" : "threadId", U1);
    return params;
}

} // namespace

TEST(CodexRequestCardServer, EachKindOfRequestIsAnsweredThroughItsCard)
{
    // Made before the controller starts, so that its first attempt to connect finds a listener.
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.addThread({{"id", U1}, {"cwd", "/w"}, {"status", QJsonObject{{"type", "idle"}}}});
    CodexRequestController controller;
    controller.start(CodexLocalServer::socketPath());
    controller.watch({{U1, {}}});
    // Nothing is broadcast before the conversation is joined; a message sent earlier might have no
    // receiver.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connectedThreads().contains(U1); }, bound))
        << controller.error().value_or("").toStdString();
    QWidget window;
    window.resize(420, 300);
    // The window owns the list. It is declared after the controller and therefore destroyed before
    // it, so the list never outlives the controller it refers to.
    auto& list = *new CodexRequestList(controller, U1, [](const QUrl&) { return true; }, &window);
    window.show();

    // The command's item, reported before its request, fills in what the request leaves out.
    server.broadcast(FakeCodexServer::text(
        {{"method", "item/started"},
         {"params", QJsonObject{{"threadId", U1},
                                {"item", QJsonObject{{"id", "c9"}, {"type", "commandExecution"}, {"command", "make all"}, {"cwd", "/w/src"}}}}}}));

    struct Case {
        const char* name;
        QString method;
        QJsonObject params; // without the conversation
        // Acts as the user would, typing first where the card asks for text and then clicking; it
        // does not call the controller itself.
        std::function<void(CodexRequestCard&)> answer;
        // The bytes that follow "result": in the reply. They are compared exactly, so key order
        // and spacing count.
        QByteArray result;
        // Each entry has to equal one whole text on the card, not just a part of it.
        QStringList shown = {};
    };

    // The command row names neither command nor folder, so "make all" and "/w/src" can come only
    // from item c9 reported above. The permissions row asks for network and a null fileSystem, and
    // the reply grants network alone. The older methods have their own words for the same buttons:
    // "Allow once" is "approved" instead of "accept", and "Deny" is an object with a reason.
    const QList<Case> cases{
        {"command", "item/commandExecution/requestApproval",
         {{"itemId", "c9"}, {"reason", "Build it"}, {"availableDecisions", QJsonArray{"accept", "decline"}}},
         [](CodexRequestCard& card) { click(card, "Allow once"); }, R"({"decision":"accept"})",
         {"Allow this command?", "Build it", "make all", "/w/src"}},
        {"file change", "item/fileChange/requestApproval", {{"itemId", "f1"}, {"reason", "Edit"}},
         [](CodexRequestCard& card) { click(card, "Deny"); }, R"({"decision":"decline"})", {"Allow these file changes?"}},
        {"permissions", "item/permissions/requestApproval",
         {{"itemId", "p1"}, {"permissions", QJsonObject{{"network", QJsonObject{{"enabled", true}}}, {"fileSystem", QJsonValue::Null}}}},
         [](CodexRequestCard& card) { click(card, "Allow for this turn"); },
         R"({"permissions":{"network":{"enabled":true}},"scope":"turn"})", {"Allow additional access?"}},
        {"older command", "execCommandApproval", {{"callId", "x1"}, {"command", QJsonArray{"ls", "-l"}}, {"cwd", "/w"}},
         [](CodexRequestCard& card) { click(card, "Deny"); },
         R"({"decision":{"denied":{"rejection":"Denied by user in Skelbrune"}}})", {"ls -l"}},
        {"older patch", "applyPatchApproval", {{"callId", "x2"}, {"fileChanges", QJsonObject{}}},
         [](CodexRequestCard& card) { click(card, "Allow once"); }, R"({"decision":"approved"})"},
        {"questions", "item/tool/requestUserInput",
         {{"itemId", "q"}, {"questions", QJsonArray{QJsonObject{{"id", "q1"}, {"question", "Name?"}}}}},
         [](CodexRequestCard& card) {
             QTest::keyClicks(card.findChild<GrowingTextField*>(), "Ada");
             click(card, "Submit answers");
         },
         R"({"answers":{"q1":{"answers":["Ada"]}}})", {"Name?"}},
        {"form", "mcpServer/elicitation/request",
         {{"serverName", "Tracker"}, {"mode", "form"}, {"message", "Details"},
          {"requestedSchema", QJsonObject{{"type", "object"}, {"properties", QJsonObject{{"name", QJsonObject{{"type", "string"}}}}}}}},
         [](CodexRequestCard& card) {
             QTest::keyClicks(card.findChild<QLineEdit*>(), "Ada");
             click(card, "Submit form");
         },
         R"({"_meta":null,"action":"accept","content":{"name":"Ada"}})", {"Tracker", "Details"}},
        {"form declined", "mcpServer/elicitation/request",
         {{"serverName", "Tracker"}, {"mode", "url"}, {"message", "Sign in"}, {"url", "ftp://example.test/"}},
         [](CodexRequestCard& card) { click(card, "Decline"); }, R"({"_meta":null,"action":"decline","content":null})"},
    };

    // Raised before use, so the eight rows get the ids 101 to 108, and no reply can be taken for
    // another row's.
    int wire = 100;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        ++wire;
        server.broadcast(FakeCodexServer::text(
            {{"id", wire}, {"method", entry.method}, {"params", withThread(entry.params, entry.method)}}));
        CodexRequestCard* card = nullptr;
        // Finds the card by its wire id instead of taking the first one, so a card left over from
        // an earlier row cannot be answered by mistake. The predicate stores the pointer as it
        // goes, ready once the wait succeeds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto cards = list.cards();
                const auto found = std::find_if(cards.cbegin(), cards.cend(), [&](const CodexRequestCard* c) {
                    return c->request().wireID == QByteArray::number(wire);
                });
                card = found == cards.cend() ? nullptr : *found;
                return card != nullptr;
            },
            bound));
        ASSERT_FALSE(list.isHidden());
        const QStringList texts = WidgetText::shown(*card);
        for (const QString& text : entry.shown) {
            EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in " << texts.join(" | ").toStdString();
        }

        entry.answer(*card);
        // For the first row this is {"id":101,"result":{"decision":"accept"}}.
        const QByteArray expected = "{\"id\":" + QByteArray::number(wire) + ",\"result\":" + entry.result + "}";
        // Counts afresh from all frames received so far. The comma in the prefix ends the number,
        // so id 10 would not match a reply to 101.
        const auto answered = [&] {
            const auto frames = server.frames();
            return std::count_if(frames.cbegin(), frames.cend(), [&](const FakeCodexServer::ClientFrame& frame) {
                return frame.payload.startsWith("{\"id\":" + QByteArray::number(wire) + ",");
            });
        };
        // Waits for at least one reply, not exactly one: a doubled answer then fails at the count
        // below instead of running out the wait.
        ASSERT_TRUE(server.waitFor([&] { return answered() > 0; }));
        QByteArray sent;
        for (const auto& frame : server.frames()) {
            sent = frame.payload.startsWith("{\"id\":" + QByteArray::number(wire) + ",") ? frame.payload : sent;
        }
        EXPECT_EQ(sent.toStdString(), expected.toStdString());
        // The card stays after its answer, showing the sent line, until the server reports the
        // request resolved.
        EXPECT_FALSE(card->sentLine().isHidden());
        EXPECT_TRUE(controller.replyErrors().isEmpty());

        // Codex confirms: the card leaves, and the list with it.
        server.broadcast(FakeCodexServer::text(
            {{"method", "serverRequest/resolved"}, {"params", QJsonObject{{"threadId", U1}, {"requestId", wire}}}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.cards().isEmpty(); }, bound));
        EXPECT_TRUE(list.isHidden());
        // Counted once the card has gone, so a second reply sent in the meantime would show up.
        EXPECT_EQ(answered(), 1);
    }
    controller.stop();
}

// The server refuses to resume one conversation (a helper it cannot resume, say): another conversation's
// approval still shows its card and is answered, on the one connection.
TEST(CodexRequestCardServer, ARefusedConversationDoesNotHoldUpAnotherOnesApproval)
{
    const QString U2 = "9a8b7c6d-0000-4000-8000-000000000002";
    FakeCodexServer server{CodexLocalServer::socketPath()};
    for (const QString& id : {U1, U2}) {
        server.addThread({{"id", id}, {"cwd", "/w"}, {"status", QJsonObject{{"type", "active"}}}});
    }
    // Takes the place of the server's usual reply: U2 is joined, U1 is refused. The reason
    // includes the id, which lets the status text below prove that the server's own words are
    // passed on.
    server.on("thread/resume", [U2](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        const QString id = request.value("params").toObject().value("threadId").toString();
        if (id == U2) {
            peer.reply(request.value("id"), {{"thread", QJsonObject{{"id", id}}}});
        } else {
            peer.fail(request.value("id"), "no rollout found for thread id " + id);
        }
    });
    CodexRequestController controller;
    controller.start(CodexLocalServer::socketPath());
    controller.watch({{U1, {}}, {U2, {}}});
    QWidget window;
    window.resize(420, 300);
    auto& list = *new CodexRequestList(controller, U2, [](const QUrl&) { return true; }, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connectedThreads().contains(U2); }, bound))
        << controller.error().value_or("").toStdString();

    server.broadcast(FakeCodexServer::text({{"id", 5},
                                            {"method", "item/commandExecution/requestApproval"},
                                            {"params", QJsonObject{{"threadId", U2}, {"itemId", "c1"}, {"command", "make"}}}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.cards().isEmpty(); }, bound));
    EXPECT_FALSE(list.isHidden());
    // A refused conversation is not a failed connection, so the controller's general error stays
    // empty.
    EXPECT_FALSE(controller.error()) << controller.error().value_or("").toStdString();
    click(*list.cards().first(), "Allow once");
    ASSERT_TRUE(server.waitFor([&] {
        const auto frames = server.frames();
        return std::any_of(frames.cbegin(), frames.cend(),
                           [](const FakeCodexServer::ClientFrame& frame) { return frame.payload.startsWith("{\"id\":5,"); });
    }));
    // A controller that reconnected because of the refusal would have been accepted a second time.
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_FALSE(controller.connectedThreads().contains(U1));

    // The refused one says so, with the server's reason, rather than connecting for ever; once it is no
    // longer watched, that goes too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.refusedThreads().contains(U1); }, bound));
    // Created after the refusal, so its very first text must already report it; the next change
    // must reach the same object.
    CodexControlsStatus status(controller, U1);
    EXPECT_EQ(status.text(), "Codex has not let this conversation be joined yet; trying again: no rollout found for thread id " + U1);
    // The set given to watch replaces the earlier one: leaving U1 out is what ends watching it and
    // drops its refusal.
    controller.watch({{U2, {}}});
    EXPECT_FALSE(controller.refusedThreads().contains(U1));
    EXPECT_EQ(status.text(), "Connecting conversation controls…");
    controller.stop();
}

// The server hangs while the user answers (here: the worker waits on a call the server never answers, and
// the connection is then lost), so the answer never goes out. When the server answers again it sends the
// request again: the card comes back saying the earlier answer was not delivered, and takes a new one,
// which reaches the server.
TEST(CodexRequestCardServer, AnAnswerLostWhileTheServerHungIsNamedWhenTheCardComesBack)
{
    // Not known to the server. Adding it to the watched set later is just what makes the worker
    // ask "thread/loaded/list".
    const QString U2 = "9a8b7c6d-0000-4000-8000-000000000002";
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.addThread({{"id", U1}, {"cwd", "/w"}, {"status", QJsonObject{{"type", "active"}}}});
    // Sent with the same id and parameters at each join, so the copy after the reconnect is the
    // same request and not a new one.
    const QJsonObject request{{"id", 5},
                              {"method", "item/commandExecution/requestApproval"},
                              {"params", QJsonObject{{"threadId", U1}, {"itemId", "c1"}, {"command", "make"},
                                                     {"availableDecisions", QJsonArray{"accept", "decline"}}}}};
    // Whoever joins the conversation gets its pending request, as the server does.
    server.on("thread/resume", [&](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        peer.reply(message.value("id"), {{"thread", QJsonObject{{"id", U1}}}});
        peer.text(request);
    });
    // Guards the three flags below, which both the server's handler and the test use. The
    // condition variable serves both directions: "hanging" is for the test to see, "release" for
    // the handler.
    std::mutex lock;
    std::condition_variable wake;
    bool hang = false;
    bool hanging = false;
    bool release = false;
    server.on("thread/loaded/list", [&](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        std::unique_lock guard(lock);
        if (!hang) {
            peer.reply(message.value("id"), {{"data", QJsonArray{U1}}, {"nextCursor", QJsonValue::Null}});
            return;
        }
        // Cleared before waiting, so only this one call hangs and the same question is answered
        // normally after the reconnect.
        hang = false;
        hanging = true;
        wake.notify_all();
        // Waiting gives up the lock, without which the test could neither see "hanging" nor set
        // "release". The predicate also covers a release that came first.
        wake.wait(guard, [&] { return release; });
        // Closes the connection without a reply, so the answer clicked meanwhile has no way out.
        peer.hangUp();
    });
    CodexRequestController controller;
    controller.start(CodexLocalServer::socketPath());
    controller.watch({{U1, {}}});
    QWidget window;
    window.resize(420, 300);
    auto& list = *new CodexRequestList(controller, U1, [](const QUrl&) { return true; }, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.cards().size() == 1; }, bound)) << controller.error().value_or("").toStdString();
    EXPECT_FALSE(list.cards().first()->errorLine().isVisibleTo(&window));

    // A conversation to join makes the worker ask the server, which hangs there.
    {
        const std::lock_guard guard(lock);
        hang = true;
    }
    controller.watch({{U1, {}}, {U2, {}}});
    {
        std::unique_lock guard(lock);
        // The click has to come after the handler is known to be waiting; any earlier, the worker
        // could still send the answer.
        ASSERT_TRUE(wake.wait_for(guard, std::chrono::milliseconds(bound), [&] { return hanging; }));
    }
    click(*list.cards().first(), "Allow once");
    // The line appears as soon as the card has handed its answer over, although here nothing
    // reaches the server.
    EXPECT_TRUE(list.cards().first()->sentLine().isVisibleTo(&window));
    {
        const std::lock_guard guard(lock);
        release = true;
    }
    wake.notify_all();
    // The loss must be seen first. Before it, the old card is still listed and the conversation
    // still counts as joined, so the next wait could pass without any reconnect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.error().has_value(); }, bound));

    // Back, the server sends the request again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.cards().size() == 1 && controller.connectedThreads().contains(U1); }, bound))
        << controller.error().value_or("").toStdString();
    // Fetched from the list again, because the card may be another object than the one clicked
    // before.
    CodexRequestCard& again = *list.cards().first();
    EXPECT_TRUE(again.errorLine().isVisibleTo(&window));
    EXPECT_EQ(again.errorLine().text(), "Your earlier answer was not delivered to Codex. Answer again.");
    EXPECT_FALSE(again.sentLine().isVisibleTo(&window));
    ASSERT_FALSE(again.decisionButtons().isEmpty());
    EXPECT_TRUE(again.decisionButtons().first()->isEnabled());
    const auto answers = [&] {
        const auto frames = server.frames();
        return std::count_if(frames.cbegin(), frames.cend(),
                             [](const FakeCodexServer::ClientFrame& frame) { return frame.payload.startsWith("{\"id\":5,\"result\""); });
    };
    // Zero shows that the notice on the card is true, and that the old answer was not sent late
    // after the reconnect.
    EXPECT_EQ(answers(), 0) << "the first answer never went out";
    click(again, "Allow once");
    EXPECT_TRUE(server.waitFor([&] { return answers() == 1; }));
    // A new answer takes back the notice about the lost one.
    EXPECT_FALSE(again.errorLine().isVisibleTo(&window));
    controller.stop();
}
