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
