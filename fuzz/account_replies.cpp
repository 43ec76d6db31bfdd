// The account backend's token reply and the user it holds.
#include "FuzzInput.h"

#include "services/AccountTokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AccountTokens tokens = AccountTokens::read(fuzzBytes(data, size));
    if (tokens.reading != AccountTokens::Reading::signedIn) {
        FUZZ_CHECK(tokens.accessToken.isNull() && tokens.refreshToken.isNull());
    }
    return 0;
}
