#include "model/AgentProvider.h"
#include "model/HerdrAgent.h"

std::optional<AgentProvider> HerdrAgent::knownProvider() const
{
    // Claude first: a text naming both is Claude's.
    if (mentionsProvider(provider, AgentProvider::claude)) {
        return AgentProvider::claude;
    }
    if (mentionsProvider(provider, AgentProvider::codex)) {
        return AgentProvider::codex;
    }
    return std::nullopt;
}
