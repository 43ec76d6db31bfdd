#pragma once

#include "model/ConnectionState.h"
#include "platform/ProcessRunner.h"

// What the agent programs' sign-in status commands said. Pure.
namespace ProviderSignInStatus {

// `codex login status`: signed in through ChatGPT when its output names it; any unsuccessful run is
// signed out.
[[nodiscard]] ConnectionState codexState(const platform::ProcessResult& result);
// `claude auth status`: the whole output must be one JSON object with "loggedIn" true; the exit status is
// not consulted. A Claude or OAuth "authMethod" is a subscription.
[[nodiscard]] ConnectionState claudeState(const platform::ProcessResult& result);

} // namespace ProviderSignInStatus
