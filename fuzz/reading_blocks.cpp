// Terminal text split into reading blocks.
#include "FuzzInput.h"

#include "model/AgentReadingStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<AgentReadingStyle::Block> blocks = AgentReadingStyle::blocks(QString::fromUtf8(fuzzBytes(data, size)));
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // Ids count up from 0 in list order, so a block's id is also its index.
        FUZZ_CHECK(blocks.at(i).id == i);
    }
    return 0;
}
