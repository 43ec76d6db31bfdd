/*
 * Checks how a hub starts and how it lets go. A new hub takes its session name and executable from
 * the preferences and puts nothing on the clock. A disconnect clears what belongs to the
 * connection but leaves the other sources, the seen moments and the drafts alone, and its argument
 * decides whether the stored reconnect wish survives. The last test holds a Herdr call open to
 * show that both a disconnect and the hub's destruction end running child processes.
 */
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "platform/ProcessRunner.h"
#include "support/AgentRows.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace AgentRows;

TEST(HerdrClientLifecycle, MadeFromThePreferencesWithoutStartingAnything)
{
    // Declared before the hub, so that the launch moment the hub records is this clock's frozen
    // time and can be compared exactly.
    ManualClock clock;
    auto& preferences = SkelbrunePreferences::shared();
    preferences.setValue("herdrSessionOverride", "work");
    preferences.setValue("herdrExecutable", "/opt/herdr/bin/herdr");
    HerdrClient hub;
    EXPECT_EQ(hub.sessionName(), "work");
    EXPECT_EQ(hub.executablePath(), "/opt/herdr/bin/herdr");
    EXPECT_EQ(hub.launchedAt(), clock.now());
    EXPECT_EQ(hub.status(), "Not connected");
    // A heartbeat, refresh or time-out begun by the constructor would show up here as a pending
    // entry.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(HerdrClientLifecycle, DisconnectResetsTheConnectionAndNothingElse)
{
    ManualClock clock;
    auto& preferences = SkelbrunePreferences::shared();
    preferences.setValue("herdrReconnect", true);
    HerdrClient hub;
    hub.setSessionName("work");
    hub.setExecutablePath("/opt/herdr/bin/herdr");
    const HerdrAgent selected = pane("work", "1");
    const QList<HerdrAgent> outsideRows{outside(9, "claude")};
    const QList<HerdrAgent> liveRows{live("3f2504e0-4f89-11d3-9a0c-0305e82c3301")};
    const QList<HerdrAgent> remoteRows{remote("m1", "2")};
    HubSources::setAgents(hub, {selected, pane("work", "2")});
    HubSources::setExternalAgents(hub, outsideRows);
    HubSources::setCodexAgents(hub, liveRows);
    HubSources::setRemoteAgents(hub, remoteRows);
    HubSources::setConnectedMachines(hub, {"m1"});
    // Fills the selection, the seen moment and the draft for one agent, so that the checks below
    // can tell them apart: the selection goes with the connection, the other two stay under the
    // agent's id.
    hub.select(selected, true);
    hub.observeStates({selected});
    hub.draftStore()->setDraft(selected.id(), "half a reply");
    ASSERT_EQ(hub.selectedID(), selected.id());

    hub.disconnect(HerdrClient::Reconnect::keep);

    EXPECT_TRUE(hub.agents().isEmpty());
    EXPECT_EQ(hub.selectedID(), std::nullopt);
    EXPECT_FALSE(hub.active());
    EXPECT_FALSE(hub.connected());
    EXPECT_FALSE(hub.connecting());
    EXPECT_FALSE(hub.inventoryComplete());
    EXPECT_EQ(hub.sessionCount(), 0);
    EXPECT_EQ(hub.error(), std::nullopt);
    EXPECT_TRUE(hub.transcript().isEmpty());
    EXPECT_EQ(hub.transcriptNotice(), std::nullopt);
    EXPECT_TRUE(hub.sessionDetails().isEmpty());
    EXPECT_EQ(hub.output(), "");
    EXPECT_FALSE(hub.hasLoadedOutput());
    EXPECT_EQ(hub.outputError(), std::nullopt);
    EXPECT_TRUE(hub.socketPaths().isEmpty());

    EXPECT_EQ(hub.externalAgents(), outsideRows);
    EXPECT_EQ(hub.codexAgents(), liveRows);
    EXPECT_EQ(hub.remoteAgents(), remoteRows);
    EXPECT_EQ(hub.connectedMachines(), QSet<QString>({"m1"}));
    EXPECT_TRUE(hub.seenAt().contains(selected.id()));
    EXPECT_EQ(hub.draftStore()->draft(selected.id()), "half a reply");
    EXPECT_EQ(hub.sessionName(), "work");
    EXPECT_EQ(hub.executablePath(), "/opt/herdr/bin/herdr");
    // Keeping leaves the value stored above as it was; the second disconnect below turns the same
    // key to false.
    EXPECT_TRUE(preferences.boolValue("herdrReconnect"));
    EXPECT_EQ(hub.inventory().all.size(), 3);  // the live conversation, the outside agent, the machine agent

    hub.disconnect(HerdrClient::Reconnect::forget);
    EXPECT_TRUE(preferences.contains("herdrReconnect"));
    // The fallback is true here, so a removed key would read as true. False therefore proves that
    // forgetting writes the value and does not just delete the key.
    EXPECT_FALSE(preferences.boolValue("herdrReconnect", true));
}

using namespace HerdrTestKit;

TEST(HerdrClientLifecycle, DisconnectAndTheHubsEndStopHerdrChildrenAtOnce)
{
    ManualClock clock;
    HerdrOnPath herdr;
    const QString slow = gate("slow");
    herdr.fake.setScenario({{"api schema --json", schema(3)},
                            {"session list --json", held(reply(sessionList({{"a", ""}})), slow)}});

    // A disconnect ends the pass's child without waiting for its 8-second time-out.
    auto hub = std::make_unique<HerdrClient>();
    hub->connect();
    // Disconnecting before the child has reached the gate would test nothing, so the call must be
    // known to hang first.
    ASSERT_TRUE(waitUntil([&] { return isHeld(slow); }));
    hub->disconnect(HerdrClient::Reconnect::keep);
    // Time stands still unless the test moves it. Only the grace period passes here, which is all
    // that a stopped child may be given before it has to be gone.
    clock.advance(platform::ProcessRunner::gracePeriod);
    ASSERT_TRUE(waitUntil([] { return platform::ProcessRunner::liveCount() == 0; }));

    // The hub's end (at quit no event loop runs again) ends its children before it returns.
    QFile::remove(slow + ".waiting");
    hub->connect();
    // The first call's marker file was removed above; left in place, it could satisfy this wait
    // before the second call had started.
    ASSERT_TRUE(waitUntil([&] { return isHeld(slow); }));
    hub.reset();
    // Read at once, with no clock step and no event loop turn in between, so the destructor itself
    // must have waited for the children to end.
    EXPECT_EQ(platform::ProcessRunner::liveCount(), 0);
    EXPECT_EQ(herdr.callsOf(listSessions), 0) << "neither held call answered";
}
