#include "hub/HubTask.h"

#include "hub/HerdrClient.h"
#include "hub/HerdrConnection.h"

HubTask::HubTask(HerdrClient& hub, platform::TaskHandle task, std::optional<QUuid> generation)
    : m_hub(&hub), m_task(std::move(task)), m_generation(generation)
{
}

bool HubTask::stale() const
{
    // The hub drops its collaborators at its end, discovery first: from then on every task is stale.
    if (!m_hub || !m_hub->m_discovery || m_task.isCancelled()) {
        return true;
    }
    return m_generation && !(m_hub->m_connection && m_hub->m_connection->isCurrent(*m_generation));
}
