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

// While a stream is down its session's events are not heard: the heartbeat goes back to 2 s at once
// (not after the 30 s wait it was in) until the stream is subscribed again.
TEST(HerdrClientEvents, AFailedStreamBringsBackTheTwoSecondHeartbeat)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeHerdrSocket socket(TestEnvironment::path("herdr/s.sock"));
    herdr.fake.setScenario({{"api schema --json", schema(FakeHerdrSocket::protocol)},
                            {"session list --json", reply(sessionList({{"s", socket.path()}}))},
                            {"--session s agent list", reply(agentList({"1"}))}});
    HerdrClient hub;
    const auto passes = [&] { return herdr.callsOf(listSessions); };
    const auto heartbeatIn = [&](std::chrono::seconds wait) { return clock.nextDue() == clock.now().addSecs(wait.count()); };
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    // Subscribed, its reply read and the refresh it asks for pending.
    ASSERT_TRUE(waitUntil([&] { return socket.subscribers() == 1 && socket.drained() && refreshDue(clock); }));
    settle();
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 2; }));
    settle();
    // The heartbeat chose its first wait before the stream was subscribed; from then on it waits 30 s.
    clock.advance(1900ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 3; }));
    settle();
    EXPECT_TRUE(heartbeatIn(30s));

    socket.closeConnections();
    ASSERT_TRUE(waitUntil([&] { return heartbeatIn(2s); }));
    settle();
    clock.advance(1999ms);
    settle();
    EXPECT_EQ(passes(), 3);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 4; }));
    // That pass starts the stream again; subscribed, the heartbeat returns to 30 s after the 2 s wait
    // it was already in.
    ASSERT_TRUE(waitUntil([&] { return socket.connectionsAccepted() == 2 && socket.subscribers() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return socket.drained() && refreshDue(clock); }));
    settle();
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 5; }));
    settle();
    clock.advance(1900ms);
    ASSERT_TRUE(waitUntil([&] { return passes() == 6; }));
    settle();
    EXPECT_TRUE(heartbeatIn(30s));
}

// A socket that sends one event after each subscription and hangs up: its stream backs off for longer
// and longer, and all the while the agent list is still read every 2 s.
TEST(HerdrClientEvents, AStreamThatClosesAfterEachEventLeavesTheTwoSecondHeartbeat)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeHerdrSocket socket(TestEnvironment::path("herdr/s.sock"));
    FakeHerdrSocket::Answer eventThenHangUp =
        FakeHerdrSocket::split({R"({"id":"events","result":{}})" "\n", paneEvent + '\n'});
    eventThenHangUp.hangUp = true;
    socket.setAnswer("events.subscribe", eventThenHangUp);
    herdr.fake.setScenario({{"api schema --json", schema(FakeHerdrSocket::protocol)},
                            {"session list --json", reply(sessionList({{"s", socket.path()}}))},
                            {"--session s agent list", reply(agentList({"1"}))}});
    HerdrClient hub;
    const QStringList agentListCall{"--session", "s", "agent", "list"};
    const auto reads = [&] { return herdr.callsOf(agentListCall); };
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy() && reads() == 1; }));

    // 40 s: the stream's retries wait up to 16 s by then.
    for (int step = 1; step <= 20; ++step) {
        SCOPED_TRACE(step);
        settle();
        const int before = reads();
        clock.advance(2s);
        ASSERT_TRUE(waitUntil([&] { return reads() > before; }));
    }
    EXPECT_GE(socket.connectionsAccepted(), 5);
}

// A socket that takes each subscription and then hangs up: every subscription asks for a pass and every
// pass would open the stream again. After the first quick restart the session waits 1 s, 2 s, 4 s and
// so on up to 30 s before it subscribes again.
TEST(HerdrClientEvents, AStreamThatKeepsFailingAfterSubscribingBacksOff)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeHerdrSocket socket(TestEnvironment::path("herdr/s.sock"));
    FakeHerdrSocket::Answer hangUp = FakeHerdrSocket::reply(R"({"id":"events","result":{}})");
    hangUp.hangUp = true;
    socket.setAnswer("events.subscribe", hangUp);
    herdr.fake.setScenario({{"api schema --json", schema(FakeHerdrSocket::protocol)},
                            {"session list --json", reply(sessionList({{"s", socket.path()}}))},
                            {"--session s agent list", reply(agentList({"1"}))}});
    HerdrClient hub;
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));

    // Each round: the subscription was taken and dropped, its refresh is pending; the pass it asks for
    // starts the next stream after the round's delay, not before.
    const QList<std::chrono::milliseconds> delays{0ms, 1s, 2s, 4s, 8s, 16s, 30s, 30s};
    for (int round = 0; round < delays.size(); ++round) {
        SCOPED_TRACE(round);
        const int accepted = round + 1;
        ASSERT_TRUE(waitUntil([&] {
            return socket.connectionsAccepted() == accepted && socket.openConnections() == 0 && refreshDue(clock);
        }));
        settle();
        clock.advance(100ms);
        settle();
        if (delays[round] > 0ms) {
            clock.advance(delays[round] - 1ms);
            settle();
            EXPECT_EQ(socket.connectionsAccepted(), accepted) << "opened again before its delay";
            clock.advance(1ms);
        }
        ASSERT_TRUE(waitUntil([&] { return socket.connectionsAccepted() == accepted + 1; }));
    }
}
