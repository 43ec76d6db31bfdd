#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexDailyAPIBlocking.h"
#include "bridges/CodexLocalServer.h"
#include "hub/HerdrClient.h"

#include "support/AgentRows.h"
#include "support/LocalHttpServer.h"
#include "support/RealCodex.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

// Stopping a running turn of the real Codex app server, offline: the stand-in model service never
// answers, so the turn is still running when the interrupt is sent.
TEST(AgentActionsRealCodex, StopInterruptsTheRunningTurn)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    constexpr int generousWaitMs = 60000;
    LocalHttpServer model;
    model.setAnswering(false);
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();

    auto opened = CodexLocalServer::Connection::open(CodexLocalServer::socketPath());
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    const auto started = opened.value()->call("thread/start", {{"cwd", TestEnvironment::home()}});
    ASSERT_TRUE(started.ok()) << started.error().toStdString();
    const QString id = started->value("thread").toObject().value("id").toString();
    const auto turn = opened.value()->call(
        "turn/start", {{"threadId", id}, {"input", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Say hello"}}}}});
    ASSERT_TRUE(turn.ok()) << turn.error().toStdString();
    ASSERT_TRUE(model.waitForRequests(1, generousWaitMs)) << server.errorOutput().toStdString();

    HerdrClient hub;
    const HerdrAgent live = AgentRows::live(id);
    hub.stop(live);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.stopping().isEmpty(); }, generousWaitMs));
    EXPECT_EQ(hub.sendStatus().value(live.id()), "Stopped.") << server.errorOutput().toStdString();

    const auto newestStatus = [&] {
        const auto turns = CodexDailyAPI::callNow(
            "thread/turns/list", {{"threadId", id}, {"limit", 1}, {"sortDirection", "desc"}, {"itemsView", "summary"}},
            CodexLocalServer::socketPath());
        return turns.ok() ? turns->value("data").toArray().first().toObject().value("status").toString() : turns.error();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return newestStatus() != "inProgress"; }, generousWaitMs));
    EXPECT_EQ(newestStatus(), "interrupted");
}
