// JSON-RPC messages of the Codex app server that we read: a conversation's turns and tool steps, and the
// rate-limit reply.
#include "FuzzInput.h"

#include "bridges/CodexLocalServer.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (document.isArray()) {
        FUZZ_CHECK(CodexLocalServer::messages(document.array()).size() <= 100);
    }
    if (!document.isObject()) {
        return 0;
    }
    const QJsonObject object = document.object();
    const QJsonObject result = object.value(QStringLiteral("result")).toObject();
    const QJsonObject thread = result.value(QStringLiteral("thread")).toObject();
    FUZZ_CHECK(CodexLocalServer::messages(thread.value(QStringLiteral("turns")).toArray()).size() <= 100);
    (void)CodexLocalServer::toolActivity(object);
    (void)CodexLocalServer::usageWindow(result);
    (void)CodexLocalServer::usageLabel(result);
    (void)CodexLocalServer::usageWindow(object);
    (void)CodexLocalServer::usageLabel(object);
    return 0;
}
