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
    return 0;
}
