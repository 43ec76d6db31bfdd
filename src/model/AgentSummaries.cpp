/*
 * Derives the list, rail and notch views from one agent list, asking `lightOf` for each light as
 * it is needed. Grouping and sorting work on copies and are stable, so agents that rank equally
 * keep the order of the input. The ids from displayedOrder() can be handed back to agentGroups()
 * as the frozen order, which then holds rows in place while lights change.
 */
#include "model/AgentSummaries.h"

#include <algorithm>
#include <limits>

namespace AgentSummaries {

namespace {

const QString kSeparator = QStringLiteral(" · ");

} // namespace

QString projectKey(const HerdrAgent& agent) { return agent.projectLabel(); }

QList<AgentGroup> agentGroups(const QList<HerdrAgent>& agents, const LightOf& lightOf,
                              const std::optional<QStringList>& frozenOrder)
{
    QList<AgentGroup> groups;
    for (const HerdrAgent& agent : agents) {
        const QString key = projectKey(agent);
        // Looks among the groups made so far, so agents of one project come together even when
        // they are apart in the input. A new group goes to the end, which makes the first agent
        // decide its place.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const AgentGroup& g) { return g.project == key; });
        if (group == groups.end()) {
            groups.append(AgentGroup{key, {agent}});
        } else {
            group->agents.append(agent);
        }
    }

    for (AgentGroup& group : groups) {
        // Freezing affects the order inside a group, not that of the groups. With frozen ids "b",
        // "a" and agents a, b, c of one project, the result is b, a, c.
        if (frozenOrder) {
            const auto position = [&](const HerdrAgent& agent) {
                const qsizetype index = frozenOrder->indexOf(agent.id());
                // indexOf() gives -1 for an unlisted id, which would sort first; the largest value
                // sends it last instead.
                return index < 0 ? std::numeric_limits<qsizetype>::max() : index;
            };
            std::stable_sort(group.agents.begin(), group.agents.end(),
                             [&](const HerdrAgent& a, const HerdrAgent& b) { return position(a) < position(b); });
        } else {
            const auto needsYou = [&](const HerdrAgent& agent) { return lightOf(agent) == AgentLight::needsYou; };
            // Only needs-you moves up; working, done and idle agents stay mixed in list order.
            std::stable_partition(group.agents.begin(), group.agents.end(), needsYou);
        }
    }
    return groups;
}

QStringList displayedOrder(const QList<AgentGroup>& groups)
{
    QStringList ids;
    for (const AgentGroup& group : groups) {
        for (const HerdrAgent& agent : group.agents) {
            ids.append(agent.id());
        }
    }
    return ids;
}

int selectorRowCount(qsizetype agentCount, qsizetype groupCount)
{
    // Integer arithmetic for 0.6 rounded up: 2 groups give 21 / 10 = 2 rows, 3 give 27 / 10 = 2,
    // and 5 give 39 / 10 = 3. A single group adds no header height.
    const qsizetype headers = groupCount >= 2 ? (6 * groupCount + 9) / 10 : 0;
    return static_cast<int>(agentCount + headers);
}

QList<RailEntry> railAgents(const QList<HerdrAgent>& agents, const LightOf& lightOf)
{
    constexpr qsizetype kRailLimit = 6;
    QList<RailEntry> entries;
    entries.reserve(agents.size());
    for (const HerdrAgent& agent : agents) {
        entries.append(RailEntry{agent, lightOf(agent)});
    }
    // Sorting comes before the cut, so a needs-you agent at the end of a long list still gets a
    // place.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RailEntry& a, const RailEntry& b) { return a.light < b.light; });
    if (entries.size() > kRailLimit) {
        entries.resize(kRailLimit);
    }
    return entries;
}

QList<AgentLight> notchLights(const QList<HerdrAgent>& agents, const LightOf& lightOf)
{
    QList<AgentLight> lights;
    lights.reserve(agents.size());
    for (const HerdrAgent& agent : agents) {
        lights.append(lightOf(agent));
    }
    std::stable_sort(lights.begin(), lights.end());
    return lights;
}

QString notchSummary(const QList<AgentLight>& lights)
{
    if (lights.isEmpty()) {
        return QStringLiteral("No agents running");
    }
    QStringList parts;
    // Going through the lights in their fixed order makes the text independent of the order of
    // `lights`.
    for (AgentLight light : AgentLights::all) {
        const qsizetype count = lights.count(light);
        if (count > 0) {
            // "1 needs you", "2 need you", as the selector says it.
            const QString said = light == AgentLight::needsYou && count != 1 ? QStringLiteral("need you")
                                                                             : AgentLights::label(light).toLower();
            // Two needs-you lights and one working light give "2 need you · 1 working"; the other
            // labels read the same for any count.
            parts.append(QString::number(count) + ' ' + said);
        }
    }
    return parts.join(kSeparator);
}

} // namespace AgentSummaries
