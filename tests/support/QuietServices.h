#pragma once

#include "hub/HerdrClient.h"

// Hub services for tests that build the whole app: the outside-terminal scan finds nothing, so agents
// running on the machine (a developer's, or another test's real Claude Code) never show up in them.
namespace QuietServices {

inline QCoro::Task<Result<QList<HerdrAgent>>> noOutsideAgents() { co_return QList<HerdrAgent>{}; }

inline HerdrClient::Services make()
{
    HerdrClient::Services services;
    services.scanExternal = noOutsideAgents;
    return services;
}

} // namespace QuietServices
