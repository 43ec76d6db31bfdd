// The usage rows' readers: Claude Code's status-line data in Skelbrune's usage file, and the Codex app
// server's rate-limit record (the result object, or the whole reply).
#include "FuzzInput.h"

#include "hub/ProviderUsageSources.h"

#include <QJsonDocument>

namespace {

void checkWindows(const QList<UsageWindow>& windows)
{
    for (const UsageWindow& window : windows) {
        FUZZ_CHECK(window.remaining >= 0 && window.remaining <= 100);
        FUZZ_CHECK(!window.resetsAt || window.resetsAt->isValid());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (!document.isObject()) {
        return 0;
    }
    const QJsonObject object = document.object();
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    checkWindows(ProviderUsageSources::claude(object, now));
    for (const QJsonObject& result : {object, object.value(QStringLiteral("result")).toObject()}) {
        const ProviderUsage row = ProviderUsageSources::codex(result, now);
        FUZZ_CHECK(row.id == QLatin1String("codex"));
        checkWindows(row.windows);
        (void)row.headline();
    }
    return 0;
}
