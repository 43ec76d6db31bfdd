/*
 * Keeps only the newest agent list and counts the updates.
 */
#include "settings/AgentAlerts.h"

AgentAlerts& AgentAlerts::shared()
{
    static AgentAlerts alerts;
    return alerts;
}

void AgentAlerts::update(const QList<Entry>& agents)
{
    m_lastUpdate = agents;
    ++m_updateCount;
}
