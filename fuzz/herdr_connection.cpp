// What the Herdr connection reads of the program's output besides the protocol replies: the protocol of
// `api schema --json` and the socket paths of `session list --json`.
#include "FuzzInput.h"

#include "hub/HerdrConnectionReplies.h"
#include "model/HerdrProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply = fuzzBytes(data, size);
    if (const Result<int> protocol = HerdrConnectionReplies::readSchema(reply); !protocol) {
        FUZZ_CHECK(!protocol.error().isEmpty());
    }
    // As the connection asks: for the running sessions the same listing names.
    const Result<QStringList> running = HerdrProtocol::sessions(reply);
    const QStringList visible = running ? *running : QStringList{QStringLiteral("default")};
    const QHash<QString, QString> paths = HerdrConnectionReplies::readSocketPaths(reply, visible);
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        FUZZ_CHECK(visible.contains(it.key()));
        FUZZ_CHECK(it.value().startsWith(QLatin1Char('/')));
    }
    return 0;
}
