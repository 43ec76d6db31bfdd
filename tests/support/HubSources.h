#pragma once

#include "hub/AgentSelection.h"
#include "hub/HerdrClient.h"
#include "hub/LocalDiscovery.h"
#include "support/BridgeStubs.h"

#include <memory>

// Tests write the hub's source lists directly, as its pollers and discovery do; views never can.
struct HubSources {
    static void setAgents(HerdrClient& hub, const QList<HerdrAgent>& agents) { hub.setAgents(agents); }
    static void setExternalAgents(HerdrClient& hub, const QList<HerdrAgent>& agents) { hub.setExternalAgents(agents); }
    static void setCodexAgents(HerdrClient& hub, const QList<HerdrAgent>& agents) { hub.setCodexAgents(agents); }
    static void setRemoteAgents(HerdrClient& hub, const QList<HerdrAgent>& agents) { hub.setRemoteAgents(agents); }
    static void setConnectedMachines(HerdrClient& hub, const QSet<QString>& machineIDs)
    {
        hub.setConnectedMachines(machineIDs);
    }
    // A live Codex listing's end (its rows, or its failure), as the discovery loop publishes it.
    static void publishCodexListing(HerdrClient& hub, const Result<QList<HerdrAgent>>& listing)
    {
        hub.m_discovery->publishCodexListing(listing);
    }
    // A local scan's end (its rows, or its failure), as the discovery loop publishes it.
    static void publishScan(HerdrClient& hub, const Result<QList<HerdrAgent>>& scan)
    {
        hub.m_discovery->publishScan(scan);
    }
    // What the look at a live conversation's queue found: held, with its first message, or not.
    static void setHeldQueue(HerdrClient& hub, const QString& conversation, const std::optional<QString>& first)
    {
        hub.m_discovery->setHeld(conversation, first);
    }
    // The selected agent's visible terminal text, as a reading of its pane brings it.
    static void showScreen(HerdrClient& hub, const QString& screen) { hub.m_selection->showScreen(screen); }
};

// Hub services whose Codex request bridge has joined `threads` and does nothing else.
inline HerdrClient::Services joinedServices(const QSet<QString>& threads)
{
    HerdrClient::Services services;
    services.codexRequests = std::make_unique<StubCodexRequests>(threads);
    return services;
}
