/*
 * Holds the state shared by the shell's windows and views, and reports a change only when a value
 * really differs. The simple setters go through one helper that compares, stores and emits. The
 * agent list takes its own path, since after its signal it also calls the shell's callback. The
 * row and light counts are worked out from that list on each call, so no stored count has to be
 * kept in step.
 */
#include "app/SkelbruneModel.h"

#include "app/AgentSummaries.h"

#include "hub/HerdrClient.h"

#include <algorithm>

namespace {
constexpr int maxRailAgents = 6;

// The field is written before the signal goes out, so a slot that reads the getter sees the new
// value.
template <typename T, typename Signal>
void publish(SkelbruneModel* model, T& field, const T& value, Signal signal)
{
    // Setting the same value again stops here, which also ends a loop between two bindings that
    // write each other's value.
    if (field == value) {
        return;
    }
    field = value;
    emit(model->*signal)();
}
} // namespace

SkelbruneModel::SkelbruneModel(bool checkConnections, QObject* parent)
    : QObject(parent), m_herdr(new HerdrClient(this))
{
    if (checkConnections) {
        refreshConnections();
    }
}

SkelbruneModel::~SkelbruneModel() = default;

void SkelbruneModel::setAgents(const QList<HerdrAgent>& agents)
{
    if (agents == m_agents) {
        return;
    }
    m_agents = agents;
    emit agentsChanged();
    // Runs after the slots directly connected to agentsChanged; an unset std::function would throw
    // if called.
    if (onSessionsChanged) {
        onSessionsChanged();
    }
}

int SkelbruneModel::selectorRowCount() const
{
    // Grouping does not look at the lights while the order is not frozen; any light will do for the count.
    const auto groups = AgentSummaries::agentGroups(m_agents, [](const HerdrAgent&) { return AgentLight::idle; }, std::nullopt);
    return AgentSummaries::selectorRowCount(m_agents.size(), groups.size());
}

// With 4 agents this gives 4, with 9 it gives 6.
int SkelbruneModel::railAgentCount() const { return std::min(static_cast<int>(m_agents.size()), maxRailAgents); }

int SkelbruneModel::notchLightCount() const { return static_cast<int>(m_agents.size()); }

void SkelbruneModel::refreshConnections()
{
    // The provider sign-in probes start here once they exist.
}

void SkelbruneModel::setSelectorWidth(double width)
{
    publish(this, m_selectorWidth, width, &SkelbruneModel::selectorWidthChanged);
}

void SkelbruneModel::setSelectedTab(int tab) { publish(this, m_selectedTab, tab, &SkelbruneModel::selectedTabChanged); }

void SkelbruneModel::setShowingNewSession(bool showing)
{
    publish(this, m_showingNewSession, showing, &SkelbruneModel::showingNewSessionChanged);
}

void SkelbruneModel::setShowingUsage(bool showing)
{
    publish(this, m_showingUsage, showing, &SkelbruneModel::showingUsageChanged);
}

void SkelbruneModel::setRailExpanded(bool expanded)
{
    publish(this, m_railExpanded, expanded, &SkelbruneModel::railExpandedChanged);
}

void SkelbruneModel::setNotchAway(bool away) { publish(this, m_notchAway, away, &SkelbruneModel::notchAwayChanged); }

void SkelbruneModel::setPanelVisible(bool visible)
{
    publish(this, m_isPanelVisible, visible, &SkelbruneModel::isPanelVisibleChanged);
}
