/*
 * Feeds events straight into a CodexRequestController through receive() and reads back the state
 * it keeps: listed requests, joined threads, item details, sent keys, reply errors and the
 * connection error. The fixture opens an epoch with Reset and then joins U1 with Connected, in
 * that order, because events stamped with another epoch are dropped. Reset, Disconnected and
 * Resolved each clear a different part of that state, and the tests pin down which parts survive.
 * Two tests also call start(), so a real worker thread runs beside the events given by hand.
 */
#include "bridges/CodexRequestController.h"

#include "support/CodexThreadIds.h"
#include "support/RecordedEvents.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// The controller's state from the worker's events, fed directly; the worker itself is tested against
// the fake app server.

using namespace CodexThreadIds;

namespace {

using namespace CodexRequestEvents;

// Two calls with the same arguments give equal requests, so a test can compare the list with a
// freshly built value. The parse result is dereferenced unchecked, so the message must stay one
// that parse() accepts. The epoch is not part of the JSON; it is passed beside it.
CodexRequest approvalRequest(const QUuid& epoch, const QString& thread, int id)
{
    const QJsonObject message{{"id", id},
                              {"method", "item/commandExecution/requestApproval"},
                              {"params", QJsonObject{{"threadId", thread}, {"itemId", "c1"}}}};
    return *CodexRequest::parse(QJsonDocument(message).toJson(), epoch);
}

class CodexRequestControllerTest : public testing::Test {
protected:
    CodexRequestControllerTest()
    {
        // The constructor body runs after member initialisation, so `epoch`, although declared
        // last, already has its value here. The Reset has to come first, since it makes this epoch
        // the current one for the Connected that follows.
        controller.receive(Reset{epoch, std::nullopt});
        controller.receive(Connected{epoch, U1});
    }

    // Declared before the controller so that it exists when passed in and is destroyed after it.
    RecordedEvents recorded;
    CodexRequestController controller{recorded};
    const QUuid epoch = QUuid::createUuid();
};

TEST_F(CodexRequestControllerTest, ResetEmptiesEverythingAndSetsTheError)
{
    const CodexRequest first = approvalRequest(epoch, U1, 1);
    controller.receive(Received{first});
    controller.receive(Failed{first.id(), "refused"});
    controller.receive(Item{epoch, U1, "c1", "{}"});
    // The spy is attached after the state is filled, so its count covers the resets alone.
    // Clearing four collections and setting the error must add up to one signal, not one per
    // field.
    QSignalSpy changed(&controller, &CodexRequestControllerInterface::changed);
    const QUuid next = QUuid::createUuid();
    controller.receive(Reset{next, "Codex controls reconnecting: The local Codex server is unavailable."});
    EXPECT_TRUE(controller.requests().isEmpty());
    EXPECT_TRUE(controller.connectedThreads().isEmpty());
    EXPECT_TRUE(controller.details().isEmpty());
    EXPECT_TRUE(controller.replyErrors().isEmpty());
    EXPECT_EQ(controller.error(), "Codex controls reconnecting: The local Codex server is unavailable.");
    EXPECT_EQ(changed.count(), 1);

    controller.receive(Reset{next, "Codex controls reconnecting: The local Codex server is unavailable."});
    EXPECT_EQ(changed.count(), 1) << "unchanged empty state is not published again";

    // A late event from the old connection must not join a thread in the new epoch. The same event
    // with `next` is accepted right after, which shows that the epoch alone made the difference.
    controller.receive(Connected{epoch, U1});
    EXPECT_TRUE(controller.connectedThreads().isEmpty()) << "the epoch before the reset";
    controller.receive(Connected{next, U1});
    EXPECT_EQ(controller.connectedThreads(), QSet<QString>({U1}));
}

TEST_F(CodexRequestControllerTest, EventsOfAnotherEpochAreIgnoredAndDuplicatesListedOnce)
{
    // This epoch was never announced by a Reset; being different from the current one is enough
    // for its events to be dropped.
    const QUuid old = QUuid::createUuid();
    const CodexRequest current = approvalRequest(epoch, U1, 1);
    controller.receive(Received{current});
    controller.receive(Received{current});
    // Each of these five events would leave a visible trace if it were let through: a second
    // request, U2 joined, a detail stored, `current` removed, U1 left.
    controller.receive(Received{approvalRequest(old, U1, 2)});
    controller.receive(Connected{old, U2});
    controller.receive(Item{old, U1, "c1", "{}"});
    controller.receive(Resolved{old, U1, current.wireID});
    controller.receive(Disconnected{old, U1});
    EXPECT_EQ(controller.requests(), QList<CodexRequest>({current}));
    EXPECT_EQ(controller.connectedThreads(), QSet<QString>({U1}));
    EXPECT_TRUE(controller.details().isEmpty());

    controller.receive(Connected{epoch, U2});
    controller.receive(Received{approvalRequest(epoch, U2, 2)});
    // Wire id 1 belongs to the request of U1, while U2 has only request 2. A resolution therefore
    // has to match both the thread and the wire id; matching the id alone would remove the wrong
    // conversation's request.
    controller.receive(Resolved{epoch, U2, current.wireID});
    EXPECT_EQ(controller.requests().size(), 2) << "that conversation has no request of that id";
    controller.receive(Resolved{epoch, U1, current.wireID});
    EXPECT_EQ(controller.requests(), QList<CodexRequest>({approvalRequest(epoch, U2, 2)}));
}

TEST_F(CodexRequestControllerTest, AnswersPassOnlyOnceForAListedRequestOfAJoinedConversation)
{
    const CodexRequest listed = approvalRequest(epoch, U1, 1);
    controller.receive(Received{listed});
    // Answers are counted from this baseline, so whatever the setup recorded does not matter.
    const qsizetype before = recorded.events.size();

    controller.answer(approvalRequest(epoch, U1, 9), R"({"decision":"accept"})");   // not listed
    // Same thread and wire id as the listed request, but a different epoch, so it counts as
    // another request.
    controller.answer(approvalRequest(QUuid::createUuid(), U1, 1), R"({"decision":"accept"})");  // older epoch
    EXPECT_TRUE(controller.sent().isEmpty());
    EXPECT_EQ(recorded.events.size(), before);

    controller.answer(listed, R"({"decision":"accept"})");
    EXPECT_EQ(controller.sent(), QSet<QString>({listed.id()}));
    EXPECT_EQ(recorded.events.size(), before + 1);
    // The key entered `sent` with the first answer, and its presence there blocks this one even
    // though the decision differs.
    controller.answer(listed, R"({"decision":"decline"})");
    EXPECT_EQ(recorded.events.size(), before + 1) << "the second answer is dropped";

    // A refusal keeps the key in `sent`; resolving clears both.
    controller.receive(Failed{listed.id(), CodexRequestWorker::refusal});
    EXPECT_EQ(controller.replyErrors().value(listed.id()), CodexRequestWorker::refusal);
    EXPECT_TRUE(controller.sent().contains(listed.id()));
    // An error is kept only for a key the controller knows, so the count stays at one.
    controller.receive(Failed{"unknown", "x"});
    EXPECT_EQ(controller.replyErrors().size(), 1);
    controller.receive(Resolved{epoch, U1, listed.wireID});
    EXPECT_TRUE(controller.sent().isEmpty());
    EXPECT_TRUE(controller.replyErrors().isEmpty());

    // U2 was never connected in this epoch, so the answer is turned away before its key reaches
    // `sent`.
    const CodexRequest elsewhere = approvalRequest(epoch, U2, 3);
    controller.receive(Received{elsewhere});
    controller.answer(elsewhere, R"({"decision":"accept"})");
    EXPECT_FALSE(controller.sent().contains(elsewhere.id())) << "its conversation is not joined";
}

TEST_F(CodexRequestControllerTest, DisconnectingKeepsKeysUntilTheNextReset)
{
    const CodexRequest listed = approvalRequest(epoch, U1, 1);
    controller.receive(Received{listed});
    controller.answer(listed, "{}");
    controller.receive(Failed{listed.id(), "refused"});
    // Leaving the thread drops its requests and the joined entry, but not the sent key or the
    // reply error. The worker's report on an answer can still arrive after this point, as the Sent
    // below does, and it must not add a second key.
    controller.receive(Disconnected{epoch, U1});
    EXPECT_TRUE(controller.requests().isEmpty());
    EXPECT_TRUE(controller.connectedThreads().isEmpty());
    EXPECT_EQ(controller.sent(), QSet<QString>({listed.id()}));
    EXPECT_EQ(controller.replyErrors().keys(), QStringList({listed.id()}));
    controller.receive(Sent{listed.id()});
    EXPECT_EQ(controller.sent().size(), 1);
}

TEST_F(CodexRequestControllerTest, ConnectedClearsTheErrorAndDetailsAreBounded)
{
    // A Reset that repeats the current epoch is still applied when its error differs. The
    // Connected that follows is the sign of a working connection, so it removes the error.
    controller.receive(Reset{epoch, "Codex controls reconnecting: Codex joined a different conversation."});
    controller.receive(Connected{epoch, U1});
    EXPECT_EQ(controller.error(), std::nullopt);

    // Traced through the limit: i0 to i199 make 200 entries and "last" is still added, giving 201.
    // The next Item finds the table over its bound and empties it before storing, so one entry
    // remains, although its key was already present. Detail keys are the thread id, a colon and
    // the item id.
    for (int i = 0; i < 200; ++i) {
        controller.receive(Item{epoch, U1, QString("i%1").arg(i), "{}"});
    }
    controller.receive(Item{epoch, U1, "last", "{}"});
    EXPECT_EQ(controller.details().size(), 201);
    controller.receive(Item{epoch, U1, "last", R"({"status":"completed"})"});
    EXPECT_EQ(controller.details(), (QHash<QString, QByteArray>{{U1 + ":last", R"({"status":"completed"})"}}));
}

TEST_F(CodexRequestControllerTest, StopKeepsTheErrorAndReplyErrorsAndDropsLateEvents)
{
    controller.start("/nonexistent/socket");
    // A second start while running has to be harmless.
    controller.start("/nonexistent/socket");
    EXPECT_TRUE(controller.isRunning());
    const CodexRequest listed = approvalRequest(epoch, U1, 1);
    // No event loop runs between start() and processEvents() below, so what the worker queues
    // cannot mix with the events given here by hand.
    controller.receive(Reset{epoch, "Codex controls reconnecting: The local Codex server is unavailable."});
    controller.receive(Received{listed});
    // The request was listed but not answered; being listed is enough for its error to be kept.
    controller.receive(Failed{listed.id(), "refused"});
    controller.receive(Item{epoch, U1, "c1", "{}"});

    controller.stop();
    EXPECT_FALSE(controller.isRunning());
    EXPECT_TRUE(controller.requests().isEmpty());
    EXPECT_TRUE(controller.connectedThreads().isEmpty());
    EXPECT_TRUE(controller.details().isEmpty());
    EXPECT_EQ(controller.replyErrors().size(), 1);
    EXPECT_EQ(controller.error(), "Codex controls reconnecting: The local Codex server is unavailable.");
    QCoreApplication::processEvents();  // the stopped worker's own resets, queued meanwhile
    EXPECT_EQ(controller.replyErrors().size(), 1);
    EXPECT_EQ(controller.error(), "Codex controls reconnecting: The local Codex server is unavailable.");
}

} // namespace

namespace {

// Uses a suite name of its own because GoogleTest does not allow TEST and TEST_F in the same
// suite. No fake server is created here, so the connection attempt fails.
TEST(CodexRequestControllerAlone, WithoutAServerItShowsWhyItReconnects)
{
    CodexRequestController controller;
    controller.start(CodexLocalServer::socketPath());
    // qWaitFor runs the event loop, which delivers what the worker's thread queued for the
    // controller. The 30 seconds are a ceiling; the wait ends as soon as an error is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.error().has_value(); }, 30000));
    EXPECT_EQ(controller.error(), "Codex controls reconnecting: The local Codex server is unavailable.");
    controller.stop();
    EXPECT_EQ(controller.error(), "Codex controls reconnecting: The local Codex server is unavailable.");
}

} // namespace

namespace {

// A request answered here whose connection went before the server resolved it (the server hung, the
// connection failed, or the conversation was left) comes back unanswered when the server sends it
// again: its card says the earlier answer was not delivered, and takes a new one.
TEST_F(CodexRequestControllerTest, AnAnswerLostWithItsConnectionIsNamedWhenTheRequestComesBack)
{
    // Carries the same thread, method and wire id as approvalRequest but the item "c2" instead of
    // "c1". It stands for a different request that happens to reuse the number, so recognising a
    // returning request by its wire id alone would wrongly name it.
    const auto changedRequest = [](const QUuid& at, int id) {
        const QJsonObject message{{"id", id},
                                  {"method", "item/commandExecution/requestApproval"},
                                  {"params", QJsonObject{{"threadId", U1}, {"itemId", "c2"}}}};
        return *CodexRequest::parse(QJsonDocument(message).toJson(), at);
    };
    enum class Loss { reset, left, resolvedByServer };
    const struct {
        const char* name;
        bool answered;
        bool written;  // the worker reported the answer written
        Loss loss;
        bool sameAgain;  // the same request comes back (else another)
        bool named;
    } cases[] = {
        {"answered, the connection failed", true, false, Loss::reset, true, true},
        {"answered and written, the connection failed", true, true, Loss::reset, true, true},
        {"answered, the conversation left and joined again", true, false, Loss::left, true, true},
        {"never answered", false, false, Loss::reset, true, false},
        {"answered, another request comes", true, false, Loss::reset, false, false},
        {"answered and resolved by the server", true, true, Loss::resolvedByServer, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, since remembered answers outlive a Reset and would leak
        // into the next case.
        CodexRequestController fresh;
        fresh.receive(Reset{epoch, std::nullopt});
        fresh.receive(Connected{epoch, U1});
        const CodexRequest first = approvalRequest(epoch, U1, 1);
        fresh.receive(Received{first});
        if (c.answered) {
            fresh.answer(first, R"({"decision":"accept"})");
        }
        if (c.written) {
            fresh.receive(Sent{first.id()});
        }
        // The epoch in which the request comes back. It changes only when the connection was lost;
        // leaving and resolving stay within the same one.
        QUuid now = epoch;
        switch (c.loss) {
        case Loss::reset:
            now = QUuid::createUuid();
            // A failed connection gives two resets, one with the error and one when the next
            // connection opens, each with its own epoch. The memory of the lost answer has to
            // survive both.
            fresh.receive(Reset{QUuid::createUuid(), "Codex controls reconnecting: Codex did not answer in time."});
            fresh.receive(Reset{now, std::nullopt});
            break;
        case Loss::left:
            // The Resolved that follows a Disconnected comes from leaving the thread, not from the
            // server, so the answer still counts as lost. The same Resolved without a Disconnected
            // before it, in the next case, means the server settled the request and nothing is
            // remembered.
            fresh.receive(Disconnected{epoch, U1});
            fresh.receive(Resolved{epoch, U1, first.wireID});
            break;
        case Loss::resolvedByServer:
            fresh.receive(Resolved{epoch, U1, first.wireID});
            break;
        }
        fresh.receive(Connected{now, U1});
        // The server sends a pending request again under its own id, on the connection that joins it.
        const CodexRequest again = c.sameAgain ? approvalRequest(now, U1, 1) : changedRequest(now, 1);
        fresh.receive(Received{again});
        ASSERT_EQ(fresh.requests(), QList<CodexRequest>({again}));
        // value() gives a default QString for a missing key, so the cases that are not named
        // expect no error text.
        EXPECT_EQ(fresh.replyErrors().value(again.id()), c.named ? CodexRequestController::undelivered : QString());
        EXPECT_FALSE(fresh.sent().contains(again.id())) << "it takes an answer";
        if (c.named) {
            fresh.answer(again, R"({"decision":"accept"})");
            EXPECT_TRUE(fresh.replyErrors().isEmpty()) << "answered again, the sentence goes";
        }
    }
}

} // namespace
