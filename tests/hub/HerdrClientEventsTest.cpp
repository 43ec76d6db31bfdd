#include "hub/HerdrClient.h"

#include "support/HerdrTestKit.h"
#include "support/FakeHerdrSocket.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace HerdrTestKit;

namespace {

const QByteArray paneEvent = R"({"event":"pane.updated","pane_id":"1"})";


// The pane ids of the last subscription the socket received.
QStringList subscribedPanes(const FakeHerdrSocket& socket)
{
    QJsonArray subscriptions;
    for (const QJsonObject& request : socket.requests()) {
        if (request.value("method") == "events.subscribe") {
            subscriptions = request.value("params").toObject().value("subscriptions").toArray();
        }
    }
    QStringList panes;
    for (const QJsonValue& entry : subscriptions) {
        if (entry.toObject().value("type") == "pane.agent_status_changed") {
            panes << entry.toObject().value("pane_id").toString();
        }
    }
    return subscriptions.size() >= 6 ? panes : QStringList{"<no subscription>"};
}

} // namespace

// The joined refresh is what falls due next: nothing else waits 0.1 s (the heartbeat waits 2 or 30 s,
// a running call's time-out 8 s).
bool refreshDue(const ManualClock& clock) { return clock.nextDue() == clock.now().addMSecs(100); }

TEST(HerdrClientEvents, OneStreamPerSessionWithASocketAndJoinedRefreshes)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeHerdrSocket a(TestEnvironment::path("herdr/a.sock"));
    FakeHerdrSocket b(TestEnvironment::path("herdr/b.sock"));
    QJsonObject scenario{{"api schema --json", schema(FakeHerdrSocket::protocol)},
                         {"session list --json", reply(sessionList({{"a", a.path()}, {"b", b.path()}, {"c", ""}}))},
                         {"--session a agent list", reply(agentList({"2", "10"}))},
                         {"--session b agent list", reply(agentList({"1"}))},
                         {"--session c agent list", reply(agentList({"1"}))}};
    herdr.fake.setScenario(scenario);
    HerdrClient hub;
    const auto passes = [&] { return herdr.callsOf(listSessions); };

    hub.connect();
    // The connection's integration check holds a time-out on the clock until it ends.
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    ASSERT_TRUE(waitUntil([&] { return a.subscribers() == 1 && b.subscribers() == 1; }));
    EXPECT_EQ(subscribedPanes(a), QStringList({"10", "2"}));
    EXPECT_EQ(subscribedPanes(b), QStringList({"1"}));

    // Both fresh subscriptions ask for a refresh: one pass, 0.1 s after the first.
    ASSERT_TRUE(waitUntil([&] { return a.drained() && b.drained() && refreshDue(clock); }));
    settle();
    clock.advance(99ms);
    settle();
    EXPECT_EQ(passes(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 2; }));
    settle();

    // A burst of events on both sessions: one pass.
    a.emitEvent(paneEvent);
    b.emitEvent(paneEvent);
    a.emitEvent(paneEvent);
    ASSERT_TRUE(waitUntil([&] { return a.drained() && b.drained() && refreshDue(clock); }));
    settle();
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 3; }));
    settle();
    EXPECT_EQ(passes(), 3);

    // A new agent in one session restarts that session's stream only; unchanged keys restart nothing.
    scenario.insert("--session a agent list", reply(agentList({"2", "10", "3"})));
    herdr.fake.setScenario(scenario);
    b.emitEvent(paneEvent);
    ASSERT_TRUE(waitUntil([&] { return b.drained() && refreshDue(clock); }));
    settle();
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] {
        return subscribedPanes(a) == QStringList({"10", "2", "3"}) && a.openConnections() == 1 && a.drained();
    }));
    EXPECT_EQ(a.connectionsAccepted(), 2);
    EXPECT_EQ(b.connectionsAccepted(), 1);
    EXPECT_EQ(b.openConnections(), 1);

    // A disconnect inside the window: nothing is delivered and the streams close.
    ASSERT_TRUE(waitUntil([&] { return refreshDue(clock); }));  // the restarted stream's refresh
    settle();
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 5; }));
    settle();
    a.emitEvent(paneEvent);
    ASSERT_TRUE(waitUntil([&] { return a.drained() && refreshDue(clock); }));
    hub.disconnect(HerdrClient::Reconnect::keep);
    settle();
    EXPECT_EQ(clock.nextDue(), std::nullopt) << "no heartbeat, no refresh";
    clock.advance(1s);
    settle();
    EXPECT_EQ(passes(), 5);
    ASSERT_TRUE(waitUntil([&] { return a.openConnections() == 0 && b.openConnections() == 0; }));
}

TEST(HerdrClientEvents, AFailedStreamCountsUntilThePassThatRestartsIt)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeHerdrSocket socket(TestEnvironment::path("herdr/s.sock"));
    herdr.fake.setScenario({{"api schema --json", schema(FakeHerdrSocket::protocol)},
                            {"session list --json", reply(sessionList({{"s", socket.path()}}))},
                            {"--session s agent list", reply(agentList({"1"}))}});
    HerdrClient hub;
    const auto passes = [&] { return herdr.callsOf(listSessions); };
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    // Subscribed, its reply read and the refresh it asks for pending.
    ASSERT_TRUE(waitUntil([&] { return socket.subscribers() == 1 && socket.drained() && refreshDue(clock); }));
    settle();
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 2; }));
    settle();
    // The heartbeat chose its first wait before any stream existed; from then on it waits 30 s.
    clock.advance(1900ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 3; }));
    settle();

    socket.closeConnections();
    settle();
    EXPECT_EQ(socket.connectionsAccepted(), 1);
    clock.advance(29s);
    settle();
    EXPECT_EQ(passes(), 3);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return passes() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return socket.connectionsAccepted() == 2 && socket.subscribers() == 1; }));
}
