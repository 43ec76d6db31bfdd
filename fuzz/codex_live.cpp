// The live conversations of the Codex app server as agent rows: a "thread/read" reply's thread.
#include "FuzzInput.h"

#include "bridges/CodexLive.h"

#include <QJsonDocument>

// One input is tried twice, as a bare thread object and as a whole reply with the thread inside. A
// missing or mistyped member on the way to the thread reads as an empty object, so the second try
// then gets an empty one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonObject object = QJsonDocument::fromJson(fuzzBytes(data, size)).object();
    const QJsonObject thread = object.value(QStringLiteral("result")).toObject().value(QStringLiteral("thread")).toObject();
    for (const QJsonObject& candidate : {object, thread}) {
        const std::optional<HerdrAgent> row = CodexLive::agent(candidate);
        if (!row) {
            continue;
        }
        static const QStringList states{"blocked", "working", "idle", "unknown"};
        FUZZ_CHECK(states.contains(row->state));
        FUZZ_CHECK(CodexLocalServer::isConversationID(row->paneID));
        FUZZ_CHECK(!row->title.isEmpty());
    }
    return 0;
}
