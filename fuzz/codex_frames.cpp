// The Codex app server's WebSocket frames as our client reads them: masked and unmasked, fragmented,
// control frames, any length. The fuzzer's bytes are the stream; their end is a closed connection.
#include "FuzzInput.h"

#include "bridges/CodexLocalServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stream = fuzzBytes(data, size);
    qsizetype at = 0;
    const CodexLocalServer::Receive receive = [&](qsizetype count) -> Result<QByteArray> {
        // The reader must bound a length before it asks for the bytes.
        FUZZ_CHECK(count >= 0 && count <= CodexLocalServer::messageLimit);
        if (count > stream.size() - at) {
            return Failure{QStringLiteral("fuzz"), 1, QStringLiteral("Closed.")};
        }
        const QByteArray bytes = stream.mid(at, count);
        at += count;
        return bytes;
    };
    const CodexLocalServer::AnswerPing answer = [](const QByteArray& payload) -> Status {
        FUZZ_CHECK(payload.size() <= 125);
        return Done{};
    };
    for (;;) {
        const Result<QByteArray> message = CodexLocalServer::readMessage(receive, answer);
        if (!message) {
            break;
        }
        FUZZ_CHECK(message->size() <= CodexLocalServer::messageLimit);
    }
    return 0;
}
