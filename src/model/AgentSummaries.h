#pragma once

#include "model/AgentLight.h"
#include "model/HerdrAgent.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One project group of the agent list.
struct AgentGroup {
    QString project;
    QList<HerdrAgent> agents;

    bool operator==(const AgentGroup&) const = default;
};

// One agent the rail shows, with its light.
struct RailEntry {
    HerdrAgent agent;
    AgentLight light = AgentLight::idle;

    bool operator==(const RailEntry&) const = default;
};

// The read-only views of the agent list that the app model offers: groups by project folder, the frozen
// order, the rail's agents and the notch's lights and summary. Pure: every function takes the hub's
// primary list in its order and the hub's light of an agent, and caches nothing.
namespace AgentSummaries {

using LightOf = std::function<AgentLight(const HerdrAgent&)>;

// The agent's project group: its `projectLabel`.
[[nodiscard]] QString projectKey(const HerdrAgent& agent);

// Groups in the order of their first agents. Within a group: unfrozen, needs-you agents first and list
// order otherwise; frozen, the position in `frozenOrder` (unlisted agents last, in list order).
[[nodiscard]] QList<AgentGroup> agentGroups(const QList<HerdrAgent>& agents, const LightOf& lightOf,
                                            const std::optional<QStringList>& frozenOrder);

// The ids of the groups' agents as shown, group after group: what freezing records.
[[nodiscard]] QStringList displayedOrder(const QList<AgentGroup>& groups);

// The agents plus 0.6 of a row per group header (rounded up) when there are two or more groups.
[[nodiscard]] int selectorRowCount(qsizetype agentCount, qsizetype groupCount);

// At most six agents with their lights, needs-you first, equal lights in list order.
[[nodiscard]] QList<RailEntry> railAgents(const QList<HerdrAgent>& agents, const LightOf& lightOf);

// Every agent's light, needs-you first.
[[nodiscard]] QList<AgentLight> notchLights(const QList<HerdrAgent>& agents, const LightOf& lightOf);

// "No agents running" for no lights, else the non-zero counts per light joined by " · ",
// for example "2 needs you · 1 working".
[[nodiscard]] QString notchSummary(const QList<AgentLight>& lights);

} // namespace AgentSummaries
