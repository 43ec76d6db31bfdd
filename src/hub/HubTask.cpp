#include "hub/HubTask.h"

#include "hub/HerdrClient.h"
#include "hub/HerdrConnection.h"

HubTask::HubTask(QObject& owner, platform::TaskHandle task, std::optional<QUuid> generation)
    : m_owner(&owner), m_hub(qobject_cast<HerdrClient*>(&owner)), m_task(std::move(task)), m_generation(generation)
{
    Q_ASSERT(m_hub || !m_generation);
}

bool HubTask::stale() const
{
    if (!m_owner || m_task.isCancelled()) {
        return true;
    }
    if (!m_hub) {
        return false;
    }
    // The hub drops its collaborators at its end, discovery first: from then on every task is stale.
    if (!m_hub->m_discovery) {
        return true;
    }
    return m_generation && !(m_hub->m_connection && m_hub->m_connection->isCurrent(*m_generation));
}
