#pragma once

#include "hub/HerdrClient.h"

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
};
