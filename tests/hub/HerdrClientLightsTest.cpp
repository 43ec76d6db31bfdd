/*
 * Checks which light an agent gets and when it turns. The light follows from the agent's state,
 * the moment that state began compared with the moment the user last saw the agent, and how
 * recently its conversation file was written. The tests drive this by stepping a manual clock,
 * feeding states through the sources or the observer, and setting file dates relative to that
 * clock. The last test uses the same states to decide which waiting permission requests are stale.
 */
#include "hub/HerdrClient.h"

#include "ConversationIds.h"

#include "support/BridgeStubs.h"
#include "support/AgentRows.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace AgentRows;
using namespace std::chrono_literals;
using namespace ConversationIds;

namespace {

// Leaving out the moment clears one the agent already had, so the light must then rest on what the
// hub observed.
HerdrAgent withState(HerdrAgent agent, const QString& state, std::optional<QDateTime> since = std::nullopt)
{
    agent.state = state;
    agent.since = since;
    return agent;
}

// Returns nothing because the fatal assertions need a void function. A failure in here leaves only
// this helper, and the calling test goes on.
void touch(const QString& path, const QDateTime& modified)
{
    TestEnvironment::writeFile(path, "{}\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Set after the write, since writing gives the file the real current time, which has nothing
    // to do with the manual clock.
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

TEST(HerdrClientLights, RuleFromStateSinceAndSeenMoment)
{
    ManualClock clock;
    // An agent nobody has looked at counts as seen at launch, so the cases are placed around this
    // moment. The comparison is strict: one second after launch lights done, exactly at launch
    // stays idle.
    const QDateTime launched = clock.now();
    HerdrClient hub;
    const HerdrAgent agent = pane("default", "1");
    const struct {
        const char* name;
        HerdrAgent agent;
        AgentLight light;
    } cases[] = {
        {"blocked", withState(agent, "blocked"), AgentLight::needsYou},
        {"capital Blocked", withState(agent, "Blocked"), AgentLight::idle},
        {"working", withState(agent, "working"), AgentLight::working},
        {"done after launch", withState(agent, "done", launched.addSecs(1)), AgentLight::done},
        {"idle after launch", withState(agent, "idle", launched.addSecs(1)), AgentLight::done},
        {"done at the seen moment", withState(agent, "done", launched), AgentLight::idle},
        {"done before launch", withState(agent, "done", launched.addSecs(-1)), AgentLight::idle},
        {"unknown after launch", withState(agent, "unknown", launched.addSecs(1)), AgentLight::idle},
        {"done, never seen changing", withState(agent, "done"), AgentLight::idle},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hub.light(c.agent), c.light) << c.name;
    }

    // Looking at the agent moves its seen moment.
    const HerdrAgent finished = withState(agent, "done", launched.addSecs(1));
    // Puts the coming look at launch + 5 s, later than the finish at launch + 1 s. Without this
    // step the look would fall on the launch moment and change nothing.
    clock.advance(5s);
    // With false the agent is selected but does not count as seen, so its light stays done; with
    // true the seen moment moves to now.
    hub.select(finished, false);
    EXPECT_EQ(hub.light(finished), AgentLight::done);
    hub.select(finished, true);
    EXPECT_EQ(hub.light(finished), AgentLight::idle);
}

TEST(HerdrClientLights, ObservedChangesLightDoneUntilSeen)
{
    ManualClock clock;
    HerdrClient hub;
    const HerdrAgent agent = pane("default", "1");

    // The first sight of an agent is not a change: it may have finished long ago, so no moment is
    // recorded and the light stays idle.
    hub.observeStates({withState(agent, "done")});
    EXPECT_EQ(hub.light(withState(agent, "done")), AgentLight::idle);

    clock.advance(1s);
    hub.observeStates({withState(agent, "working")});
    clock.advance(1s);
    // The change from working to done is observed at launch + 2 s, after the seen moment at
    // launch, so the light is done. The look at launch + 3 s then passes it.
    hub.observeStates({withState(agent, "done")});
    EXPECT_EQ(hub.light(withState(agent, "done")), AgentLight::done);

    clock.advance(1s);
    hub.select(withState(agent, "done"), true);
    EXPECT_EQ(hub.light(withState(agent, "done")), AgentLight::idle);

    // Observing the same states again records nothing new.
    clock.advance(1s);
    // Now at launch + 4 s. If a repeated state were stamped anew, its moment would lie after the
    // look at 3 s and the light would wrongly return to done.
    hub.observeStates({withState(agent, "done")});
    hub.observeStates({withState(agent, "done")});
    EXPECT_EQ(hub.light(withState(agent, "done")), AgentLight::idle);

    // A reported `since` wins over what the hub observed.
    clock.advance(1s);
    hub.observeStates({withState(agent, "working")});
    clock.advance(1s);
    hub.observeStates({withState(agent, "done")});
    EXPECT_EQ(hub.light(withState(agent, "done")), AgentLight::done);
    // The hub observed the finish at launch + 6 s, which alone gives done. The reported moment is
    // the launch itself, before the look at 3 s, and it decides.
    EXPECT_EQ(hub.light(withState(agent, "done", hub.launchedAt())), AgentLight::idle);
}

TEST(HerdrClientLights, RecentlyWrittenConversationCountsAsWorking)
{
    ManualClock clock;
    HerdrClient hub;
    const QString path = TestEnvironment::path("conversation.jsonl");
    // The state says done throughout, so a working light can only come from the file's date: 5 s
    // old counts as recent, 11 s does not.
    const HerdrAgent agent = withState(outside(10, "claude", path), "done");

    touch(path, clock.now().addSecs(-5));
    HubSources::setExternalAgents(hub, {agent});
    EXPECT_EQ(hub.light(agent), AgentLight::working);
    touch(path, clock.now().addSecs(-11));
    // Emptying the list first makes the agent newly listed, so that its file's date is read again.
    HubSources::setExternalAgents(hub, {});
    HubSources::setExternalAgents(hub, {agent});
    EXPECT_EQ(hub.light(agent), AgentLight::idle);
}

TEST(HerdrClientLights, LightReadsNoFileAndIsRecheckedWhenTheWindowEnds)
{
    ManualClock clock;
    HerdrClient hub;
    const QString path = TestEnvironment::path("conversation.jsonl");
    const HerdrAgent agent = withState(outside(10, "claude", path), "done");
    int changes = 0;
    QObject::connect(&hub, &HerdrClient::changed, [&] { ++changes; });

    touch(path, clock.now().addSecs(-5));
    HubSources::setExternalAgents(hub, {agent});
    // The light works from the date read when the agent was listed.
    touch(path, clock.now().addSecs(-60));
    EXPECT_EQ(hub.light(agent), AgentLight::working);

    // One re-check when the window ends: the agent went quiet, its light turns and views hear of it.
    changes = 0;
    // The file was 5 s old when listed and the window is 10 s, so it ends 5 s later. One
    // millisecond before that nothing has turned; at exactly 10 s of age the agent is quiet.
    clock.advance(4999ms);
    EXPECT_EQ(hub.light(agent), AgentLight::working);
    EXPECT_EQ(changes, 0);
    clock.advance(1ms);
    EXPECT_EQ(hub.light(agent), AgentLight::idle);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(clock.pendingCount(), 0u) << "nothing more to re-check";

    // A conversation still being written when its window ends stays working until it goes quiet.
    const QDateTime start = clock.now();
    touch(path, start.addSecs(-1));
    HubSources::setExternalAgents(hub, {});
    HubSources::setExternalAgents(hub, {agent});
    EXPECT_EQ(hub.light(agent), AgentLight::working);
    // Written again without listing the agent anew, so only the re-check at start + 9 s can find
    // the new date. The file is then 4 s old, which extends the window to start + 15 s, reached by
    // the 9 s and 6 s steps.
    touch(path, start.addSecs(5));
    clock.advance(9s);
    EXPECT_EQ(hub.light(agent), AgentLight::working);
    clock.advance(6s);
    EXPECT_EQ(hub.light(agent), AgentLight::idle);
}

ClaudePermissionRequest pendingRequest(const QString& id, const QString& sessionID, const QDateTime& arrived)
{
    ClaudePermissionRequest request;
    request.id = id;
    request.sessionID = sessionID;
    request.arrived = arrived;
    return request;
}

// A request is ended without a decision once it is more than 2 s old and the agent of its
// conversation is neither blocked nor suspended. A request with no matching agent is left waiting,
// however old it is.
TEST(HerdrClientLights, StalePermissionRequestsEndByTheTwoSecondRule)
{
    ManualClock clock;
    // Declared before the hub, which will own the stub, so the list outlives the callback that
    // appends to it.
    QList<QString> finished;
    auto server = std::make_unique<StubPermissions>();
    server->onFinish = [&finished](const ClaudePermissionRequest& request, const std::optional<QJsonObject>& decision) {
        EXPECT_FALSE(decision.has_value());
        finished.append(request.id);
    };
    // Taken before ownership moves into the hub; it stays usable for changing the listed requests
    // as long as the hub lives.
    StubPermissions* permissions = server.get();
    HerdrClient::Services services;
    services.claudePermissions = std::move(server);
    HerdrClient hub(std::move(services));

    // A request names only the session id, which is matched to an agent through the file name of
    // its conversation.
    const QString conversation = "/home/u/.claude/projects/x/" + U1 + ".jsonl";
    const QString blockedConversation = "/home/u/.claude/projects/x/" + U2 + ".jsonl";
    // Two agents share U1: the first in the inventory (the Herdr pane, "7:default1") decides.
    HubSources::setAgents(hub, {withState(pane("default", "1", "claude", conversation), "working"),
                   withState(pane("default", "2", "claude", blockedConversation), "blocked")});
    const QString suspendedConversation = "/home/u/.claude/projects/x/" + U3 + ".jsonl";
    // The first row shares U1 but is blocked. If it decided instead of the working pane, the
    // request "stale-working" would be kept.
    HubSources::setExternalAgents(hub, {withState(outside(9, "gemini", conversation), "blocked"),
                                        withState(outside(10, "claude", suspendedConversation), "suspended")});

    const QDateTime now = clock.now();
    permissions->listed = {
        pendingRequest("exactly-two", U1, now.addMSecs(-2000)),
        pendingRequest("stale-working", U1, now.addMSecs(-2500)),
        pendingRequest("stale-blocked", U2, now.addSecs(-60)),
        pendingRequest("stale-suspended", U3, now.addSecs(-60)),  // asks on once its agent goes on
        pendingRequest("no-agent", "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb", now.addSecs(-600)),
    };
    hub.reconcilePermissions();
    // At 2500 ms one request is over the limit, while the one at exactly 2000 ms is not yet. The
    // 60 s old ones are held by their blocked and suspended agents.
    EXPECT_EQ(finished, QStringList({"stale-working"}));

    // Takes "exactly-two" to 3000 ms. The request ended before is not finished a second time, and
    // the blocked, suspended and agentless ones remain, which makes three.
    clock.advance(1s);
    hub.reconcilePermissions();
    EXPECT_EQ(finished, QStringList({"stale-working", "exactly-two"}));
    EXPECT_EQ(permissions->listed.size(), 3);
}
