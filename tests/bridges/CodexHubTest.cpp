#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestController.h"
#include "hub/HerdrClient.h"
#include "hub/ProviderUsageLoop.h"
#include "hub/ProviderUsageSources.h"

#include "support/AgentRows.h"
#include "support/CodexThreadIds.h"
#include "support/FakeCodexServer.h"
#include "support/ManualClock.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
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
// turn holds nothing; one whose queue is empty is no longer watched. Nothing is started unasked; "Start now"
// starts the queue's first message, and a refused start says so on the conversation's line.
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
    EXPECT_EQ(checks(U2), 0);  // a conversation at work is not asked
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
