// Message text read as inline Markdown.
#include "FuzzInput.h"

#include "conversation/InlineMarkdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const InlineMarkdown::Formatted runs = InlineMarkdown::parse(text);
    // Reading only removes marks; it never adds text.
    FUZZ_CHECK(InlineMarkdown::plain(runs).size() <= text.size());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        FUZZ_CHECK(!runs[i].text.isEmpty());
        FUZZ_CHECK(runs[i].link.isEmpty() || InlineMarkdown::opensOutside(runs[i].link));
        FUZZ_CHECK(i == 0 || runs[i - 1].styles != runs[i].styles || runs[i - 1].link != runs[i].link);
    }
    // Reading costs a few steps per character whatever the text holds: work that grows faster than the
    // text fails here long before it shows as a time-out.
    FUZZ_CHECK(InlineMarkdown::readingCost(text) <= 64 * (text.size() + 1));
    return 0;
}
