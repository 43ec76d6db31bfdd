// The agent programs' sign-in status output, as the sign-in check reads it after each kind of run.
#include "FuzzInput.h"

#include "services/ProviderSignInStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    platform::ProcessResult result;
    // The first byte picks how the run ended.
    result.outcome = static_cast<platform::ProcessOutcome>(data[0] % 7);
    result.output = fuzzBytes(data + 1, size - 1);
    for (const ConnectionState state :
         {ProviderSignInStatus::codexState(result), ProviderSignInStatus::claudeState(result)}) {
        FUZZ_CHECK(state == ConnectionState::disconnected || state == ConnectionState::subscription
                   || state == ConnectionState::otherAccount);
    }
    return 0;
}
