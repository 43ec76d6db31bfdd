#include "model/AgentProvider.h"
#include "model/HerdrAgent.h"

std::optional<AgentProvider> HerdrAgent::knownProvider() const
{
    const QString lowered = provider.toLower();
    if (lowered.contains(QLatin1String("claude"))) {
        return AgentProvider::claude;
    }
    if (lowered.contains(QLatin1String("codex"))) {
        return AgentProvider::codex;
    }
    return std::nullopt;
}
