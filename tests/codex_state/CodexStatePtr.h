#pragma once

#include "codex_state/CodexControlsState.h"

#include <memory>

// A state held as the panel holds it: released, so it goes once its running action has ended.
struct ReleaseCodexState {
    void operator()(CodexControlsState* state) const { state->release(); }
};
using StatePtr = std::unique_ptr<CodexControlsState, ReleaseCodexState>;
