// The update feed as read once its signature has been checked: the newest item's version and notes page.
#include "FuzzInput.h"

#include "platform/UpdateFramework.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Result<platform::UpdateItem> item = platform::FeedUpdateController::newest(fuzzBytes(data, size));
    if (!item) {
        return 0;
    }
    FUZZ_CHECK(!item->displayVersion.isEmpty());
    const QString notes = item->releaseNotes.scheme();
    FUZZ_CHECK(item->releaseNotes.isEmpty() || notes == QLatin1String("https") || notes == QLatin1String("http"));
    (void)platform::FeedUpdateController::isNewer(item->displayVersion, QStringLiteral("1.4.2"));
    return 0;
}
