#pragma once

#include "hub/HerdrClient.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The hub's source lists (Herdr panes, outside agents, live Codex conversations, saved machines' agents)
// and the merged inventory built from them, cached until a source or the connection state changes.
// Main thread only; part of HerdrClient, publishing through its signals.
class AgentInventory final {
public:
    explicit AgentInventory(HerdrClient& hub) : m_hub(hub) {}

    [[nodiscard]] HerdrClient::Inventory inventory() const;
    [[nodiscard]] QList<HerdrAgent> managedAgents() const { return m_agents + m_remoteAgents; }
    [[nodiscard]] bool hasManagedConnection() const { return m_connected || !m_connectedMachines.isEmpty(); }
    [[nodiscard]] bool agentConnected(const std::optional<HerdrAgent>& agent) const;
    [[nodiscard]] HerdrAgent openingAgent(const HerdrAgent& agent) const;
    void invalidate();

    void setAgents(const QList<HerdrAgent>& agents);
    void setExternalAgents(const QList<HerdrAgent>& agents);
    void setCodexAgents(const QList<HerdrAgent>& agents);
    void setRemoteAgents(const QList<HerdrAgent>& agents);
    void setConnectedMachines(const QSet<QString>& machineIDs);
    void setInventoryComplete(bool complete);
    void setConnected(bool connected);

    [[nodiscard]] const QList<HerdrAgent>& agents() const { return m_agents; }
    [[nodiscard]] const QList<HerdrAgent>& externalAgents() const { return m_externalAgents; }
    [[nodiscard]] const QList<HerdrAgent>& codexAgents() const { return m_codexAgents; }
    [[nodiscard]] const QList<HerdrAgent>& remoteAgents() const { return m_remoteAgents; }
    [[nodiscard]] const QSet<QString>& connectedMachines() const { return m_connectedMachines; }
    [[nodiscard]] bool inventoryComplete() const { return m_inventoryComplete; }
    [[nodiscard]] bool connected() const { return m_connected; }

private:
    // The cache is dropped on every write, before any signal, so observers read the new inventory;
    // signals fire only when the value differs.
    template <typename T>
    void publishSource(T& field, const T& value, void (HerdrClient::*signal)() = nullptr)
    {
        const bool differs = !(field == value);
        field = value;
        m_cache.reset();
        if (differs) {
            noteStates();
            if (signal) {
                emit(m_hub.*signal)();
            }
            emit m_hub.inventoryChanged();
            emit m_hub.changed();
        }
    }

    // Hands the lights the agents' states, and the draft store the agents listed, before anyone hears of
    // the change, so every view that reads a light or a draft then reads the same one.
    void noteStates();
    [[nodiscard]] HerdrClient::Inventory build() const;
    [[nodiscard]] QList<HerdrAgent> merge() const;
    // The live conversations an outside Codex terminal that names none may be running: the Codex TUI on
    // the app server keeps no conversation file open. They are the server's conversations that take
    // input, in the terminal's folder, claimed by no other terminal (the listing leaves ephemeral ones out).
    [[nodiscard]] QList<HerdrAgent> candidates(const HerdrAgent& agent) const;
    // The one candidate, when there is just one and no other such terminal shares the folder: the row
    // then is that conversation, opening it and showing its state alike.
    [[nodiscard]] std::optional<HerdrAgent> soleLiveConversation(const HerdrAgent& agent) const;
    // The candidates no other such terminal may be running: the ones this terminal's row can stand for.
    [[nodiscard]] QList<HerdrAgent> toldCandidates(const HerdrAgent& agent) const;
    // A terminal that stands for one of several candidates opens the one that asks the user, when only
    // one does.
    [[nodiscard]] std::optional<HerdrAgent> askingConversation(const HerdrAgent& agent) const;
    // Whether some terminal's row stands for the live conversation `live` while it asks the user.
    [[nodiscard]] bool toldToATerminal(const HerdrAgent& live) const;

    HerdrClient& m_hub;
    QList<HerdrAgent> m_agents;
    QList<HerdrAgent> m_externalAgents;
    QList<HerdrAgent> m_codexAgents;
    QList<HerdrAgent> m_remoteAgents;
    QSet<QString> m_connectedMachines;
    bool m_inventoryComplete = false;
    bool m_connected = false;
    mutable std::optional<HerdrClient::Inventory> m_cache;
};
