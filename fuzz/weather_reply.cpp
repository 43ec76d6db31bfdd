// The forecast service's reply, read for the current weather behind the tour.
#include "FuzzInput.h"

#include "services/LocalSky.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)LocalSky::weatherFromReply(fuzzBytes(data, size));
    return 0;
}
