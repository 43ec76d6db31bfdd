// What the Codex controls read of the app server's list replies: a page's data and next cursor, a queued
// item's row text, a saved conversation's title, and any value as the history shows it.
#include "FuzzInput.h"

#include "bridges/CodexDailyAPI.h"
#include "codex_state/CodexPages.h"
#include "codex_state/CodexQueueState.h"
#include "codex_state/CodexSessionsState.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    (void)CodexDailyAPI::pretty(value);
    const QJsonObject page = document.object();
    (void)CodexPages::nextCursor(page);
    for (const QJsonObject& entry : CodexPages::data(page)) {
        (void)CodexQueueState::queueRowText(entry);
        (void)CodexSessionsState::sessionTitle(entry);
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            (void)CodexDailyAPI::pretty(it.value());
        }
    }
    return 0;
}
