#include "settings/AgentAlerts.h"

AgentAlerts& AgentAlerts::shared()
{
    static AgentAlerts alerts;
    return alerts;
}
