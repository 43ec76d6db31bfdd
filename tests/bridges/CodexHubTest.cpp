#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestController.h"
#include "hub/HerdrClient.h"
#include "hub/ProviderUsageLoop.h"
#include "hub/ProviderUsageSources.h"
#include "local_agents/AgentSends.h"

#include "support/AgentRows.h"
#include "support/CodexThreadIds.h"
#include "support/FakeCodexServer.h"
#include "support/ManualClock.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

// The hub with its built-in Codex services, against the fake app server at the Codex socket path.

using namespace CodexThreadIds;

namespace {

using namespace std::chrono_literals;
constexpr int generousWaitMs = 30000;

TEST(CodexHub, ALiveConversationIsARowWhoseMessagesShowWhenSelectedAndItsLimitsAreUsage)
{
    FakeCodexServer server(CodexLocalServer::socketPath());
    server.addThread({{"id", U1}, {"name", "Fix the build"}, {"cwd", "/work/project"}, {"canAcceptDirectInput", true},
                      {"status", QJsonObject{{"type", "active"}}}, {"model", "gpt-5"}});
    server.setTurns(U1, {QJsonObject{{"startedAt", 1738314300},
                                     {"completedAt", 1738314360},
                                     {"items", QJsonArray{QJsonObject{{"id", "u1"},
                                                                      {"type", "userMessage"},
                                                                      {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Build it"}}}}},
                                                          QJsonObject{{"id", "c1"}, {"type", "commandExecution"}, {"command", "make"},
                                                                      {"status", "inProgress"}},
                                                          QJsonObject{{"id", "a1"}, {"type", "agentMessage"}, {"text", "Built."}}}}}});
    const QJsonObject limits{{"rateLimits", QJsonObject{{"primary", QJsonObject{{"usedPercent", 40}, {"windowDurationMins", 300}}}}}};
    server.setRateLimits(limits);

    ManualClock clock;
    HerdrClient hub;
    hub.restoreConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.codexAgents().isEmpty(); }, generousWaitMs));

    HerdrAgent row = AgentRows::live(U1);
    row.title = "Fix the build";
    EXPECT_EQ(hub.codexAgents(), QList<HerdrAgent>({row}));
    EXPECT_EQ(hub.codexConnectionError(), std::nullopt);
    EXPECT_TRUE(hub.inventory().all.contains(row));

    hub.select(row, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.transcript().isEmpty(); }, generousWaitMs));
    EXPECT_EQ(hub.transcript(),
              QList<AgentTranscriptMessage>({
                  {"u1", "user", "Build it", QDateTime::fromSecsSinceEpoch(1738314300, Qt::UTC).toString(Qt::ISODate)},
                  {"c1", "tool-running", "Running · make", std::nullopt},
                  {"a1", "assistant", "Built.", QDateTime::fromSecsSinceEpoch(1738314360, Qt::UTC).toString(Qt::ISODate)},
              }));
    EXPECT_EQ(hub.sessionDetails().model, "gpt-5");

    // The usage pass after the listing sees Codex in use and shows the server's limits.
    clock.advance(ProviderUsageLoop::period);
    const ProviderUsage codexRow = ProviderUsageSources::codex(limits, clock.now());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.providerUsage().contains(codexRow); }, generousWaitMs));
    EXPECT_EQ(CodexLocalServer::usageLabel(limits), "Codex 60% left · 5h window");
}

TEST(CodexHub, WithoutAServerTheListingSaysWhy)
{
    ManualClock clock;
    HerdrClient hub;
    hub.restoreConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.codexConnectionError().has_value(); }, generousWaitMs));
    EXPECT_EQ(hub.codexConnectionError(), "Codex live connection unavailable: The local Codex server is unavailable.");
    EXPECT_TRUE(hub.codexAgents().isEmpty());
}

} // namespace

namespace {

TEST(CodexHub, TheRequestControllerIsTheHubsAndItsChangesAreTheHubs)
{
    HerdrClient hub;
    auto* controller = dynamic_cast<CodexRequestController*>(&hub.codexRequests());
    ASSERT_NE(controller, nullptr);
    QSignalSpy changed(&hub, &HerdrClient::changed);
    const QUuid epoch = QUuid::createUuid();
    controller->receive(CodexRequestEvents::Reset{epoch, "Codex controls reconnecting: The local Codex server is unavailable."});
    controller->receive(CodexRequestEvents::Connected{epoch, U1});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(hub.codexRequests().connectedThreads(), QSet<QString>({U1}));
}

} // namespace

namespace {

// The conversations a message was queued into are read at each listing: one whose queue holds messages
// while it is idle is held (Codex keeps it after an interrupted turn) until it is started; one running a
// turn holds nothing, its messages waiting for the turn; one whose queue is empty is no longer watched.
// Nothing is started unasked; "Start now" starts the queue's first message, and a refused start says so on
// the conversation's line.
TEST(CodexHub, AQueueHeldWhileIdleIsSaidAndStartsOnlyWhenAsked)
{
    const QString U4 = "9a8b7c6d-0000-4000-8000-000000000004";
    const struct {
        QString id;
        const char* status;
        QStringList queued;
    } cases[] = {
        {U1, "idle", {"q1", "q2"}},  // held after "Cancel action"
        {U2, "active", {"q3"}},      // waits for the running turn
        {U3, "idle", {}},            // ran at once: empty
        {U4, "idle", {"q4"}},        // held; its start is refused
    };
    FakeCodexServer server(CodexLocalServer::socketPath());
    std::mutex lock;
    QHash<QString, QStringList> queues;
    for (const auto& c : cases) {
        server.addThread({{"id", c.id}, {"name", c.id.right(4)}, {"cwd", "/work/project"}, {"canAcceptDirectInput", true},
                          {"status", QJsonObject{{"type", c.status}}}});
        queues.insert(c.id, c.queued);
    }
    server.on("thread/queue/list", [&](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        const std::lock_guard guard(lock);
        QJsonArray data;
        for (const QString& id : queues.value(message["params"]["threadId"].toString())) {
            data.append(QJsonObject{{"id", id}, {"input", CodexDailyAPI::input("Then say hello")}});
        }
        peer.reply(message["id"], {{"data", data}, {"nextCursor", QJsonValue::Null}});
    });
    server.on("thread/queue/start", [&](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        const QString thread = message["params"]["threadId"].toString();
        if (thread == U4) {
            peer.fail(message["id"], "queue is busy");
            return;
        }
        const std::lock_guard guard(lock);
        queues.remove(thread);
        peer.reply(message["id"], {{"turn", QJsonObject{{"id", "t1"}, {"status", "inProgress"}}}});
    });
    const auto checks = [&](const QString& id) {
        const QList<QJsonObject> asked = server.requests("thread/queue/list");
        return std::count_if(asked.cbegin(), asked.cend(), [&](const QJsonObject& params) { return params["threadId"] == id; });
    };

    ManualClock clock;
    HerdrClient hub;
    hub.restoreConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.codexAgents().size() == 4; }, generousWaitMs));
    for (const auto& c : cases) {
        hub.watchCodexQueue(c.id);
    }
    clock.advance(3s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.heldQueues() == QSet<QString>({U1, U4}); }, generousWaitMs));
    // The next listing (which reads the queues in the order of their ids) finds them held still, and
    // nothing started meanwhile.
    clock.advance(3s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks(U4) == 2; }, generousWaitMs));
    EXPECT_EQ(hub.heldQueues(), QSet<QString>({U1, U4}));
    EXPECT_EQ(checks(U1), 2);
    EXPECT_EQ(checks(U2), 2);  // a conversation at work is watched until its queue is empty
    EXPECT_EQ(checks(U3), 1);  // an empty queue is watched no longer
    EXPECT_TRUE(server.requests("thread/queue/start").isEmpty());

    const auto row = [&](const QString& id) {
        for (const HerdrAgent& live : hub.codexAgents()) {
            if (live.paneID == id) {
                return live;
            }
        }
        return HerdrAgent();
    };
    hub.startHeldQueue(row(U1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.heldQueues().contains(U1); }, generousWaitMs));
    const QList<QJsonObject> started = server.requests("thread/queue/start");
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first(), (QJsonObject{{"threadId", U1}, {"queuedSubmissionId", "q1"}}));

    hub.startHeldQueue(row(U4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row(U4).id()); }, generousWaitMs));
    EXPECT_EQ(hub.sendStatus().value(row(U4).id()), "Couldn't start the queue: queue is busy.");
    EXPECT_TRUE(hub.heldQueues().contains(U4));
}

} // namespace

namespace {

// "Queued in the existing Codex session." stands until the queue it speaks of is read empty: the message
// has started (it leaves the queue as its turn starts), however quickly its turn ended. A queue that holds
// messages keeps it, held or waiting for a running turn, and so does a read that failed: it says nothing.
TEST(CodexHub, AQueuedLineGoesOnceItsQueueIsReadEmpty)
{
    const QString queuedLine = "Queued in the existing Codex session.";
    FakeCodexServer server(CodexLocalServer::socketPath());
    std::mutex lock;
    QHash<QString, QStringList> queues{{U1, {"q1"}}, {U2, {"q2"}}, {U3, {"q3"}}};
    QSet<QString> unreadable;
    std::condition_variable gate;
    bool gated = false;  // a read's answer waits while set
    for (const auto& [id, status] : {std::pair{U1, "idle"}, std::pair{U2, "active"}, std::pair{U3, "idle"}}) {
        server.addThread({{"id", id}, {"name", id.right(4)}, {"cwd", "/work/project"}, {"canAcceptDirectInput", true},
                          {"status", QJsonObject{{"type", status}}}});
    }
    server.on("thread/queue/list", [&](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        std::unique_lock guard(lock);
        const QString thread = message["params"]["threadId"].toString();
        if (unreadable.contains(thread)) {
            peer.fail(message["id"], "Codex connection closed or timed out.");
            return;
        }
        QJsonArray data;
        for (const QString& id : queues.value(thread)) {
            data.append(QJsonObject{{"id", id}, {"input", CodexDailyAPI::input("Then say hello")}});
        }
        gate.wait(guard, [&] { return !gated; });
        peer.reply(message["id"], {{"data", data}, {"nextCursor", QJsonValue::Null}});
    });

    ManualClock clock;
    HerdrClient hub;
    hub.restoreConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.codexAgents().size() == 3; }, generousWaitMs));
    const auto agent = [&](const QString& conversation) {
        for (const HerdrAgent& live : hub.codexAgents()) {
            if (live.paneID == conversation) {
                return live.id();
            }
        }
        return QString();
    };
    const auto line = [&](const QString& conversation) { return hub.sendStatus().value(agent(conversation)); };
    for (const QString& conversation : {U1, U2, U3}) {
        hub.sends().setSentStatus(agent(conversation), queuedLine);
        hub.watchCodexQueue(conversation);
    }

    // Each pass reads the queues in the order of their ids, so the last one's change says the pass is over.
    clock.advance(3s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.heldQueues() == QSet<QString>({U1, U3}); }, generousWaitMs));
    EXPECT_EQ(line(U1), queuedLine);  // held after an interrupted turn
    EXPECT_EQ(line(U2), queuedLine);  // waiting for the running turn
    EXPECT_EQ(line(U3), queuedLine);

    {
        const std::lock_guard guard(lock);
        unreadable.insert(U1);
        queues[U2].clear();  // its turn started
        queues[U3].clear();  // started and already done
    }
    clock.advance(3s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.heldQueues().contains(U3); }, generousWaitMs));
    EXPECT_EQ(hub.heldQueues(), QSet<QString>({U1}));
    EXPECT_EQ(line(U1), queuedLine);
    EXPECT_EQ(line(U2), "");
    EXPECT_EQ(line(U3), "");

    {
        const std::lock_guard guard(lock);
        unreadable.clear();
        queues[U1].clear();
    }
    clock.advance(3s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.heldQueues().isEmpty(); }, generousWaitMs));
    EXPECT_EQ(line(U1), "");

    // Another message queued while its queue is read: the empty reading came before it, so its line stays
    // and the queue is read again at the next listing, which finds it held. (U3, read after it, ends each pass.)
    const auto reads = [&] { return server.requests("thread/queue/list").size(); };
    hub.sends().setSentStatus(agent(U1), queuedLine);
    for (const QString& conversation : {U1, U3}) {
        hub.watchCodexQueue(conversation);
    }
    {
        const std::lock_guard guard(lock);
        gated = true;
        queues[U3] = {"q6"};
    }
    const qsizetype before = reads();
    clock.advance(3s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads() == before + 1; }, generousWaitMs));
    hub.sends().setSentStatus(agent(U1), queuedLine);
    hub.watchCodexQueue(U1);
    {
        const std::lock_guard guard(lock);
        gated = false;
        queues[U1] = {"q5"};
    }
    gate.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.heldQueues() == QSet<QString>({U3}); }, generousWaitMs));
    EXPECT_EQ(line(U1), queuedLine);
    {
        const std::lock_guard guard(lock);
        queues[U3].clear();
    }
    clock.advance(3s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.heldQueues() == QSet<QString>({U1}); }, generousWaitMs));
    EXPECT_EQ(line(U1), queuedLine);
}

} // namespace
