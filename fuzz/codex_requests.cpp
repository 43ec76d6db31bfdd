// Requests of the Codex app server for the user's decision, and everything the request cards read of them.
#include "FuzzInput.h"

#include "model/CodexRequest.h"

#include <QUuid>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QUuid epoch = QUuid::fromString(QStringLiteral("{7e5c7a3e-1c1b-4f7d-9a2b-1d3c5e7f9a0b}"));
    const auto request = CodexRequest::parse(fuzzBytes(data, size), epoch);
    if (!request) {
        return 0;
    }
    (void)request->id();
    (void)request->title();
    for (const CodexRequest::Choice& choice : request->choices()) {
        FUZZ_CHECK(QByteArray::fromBase64(choice.id.toLatin1()) == choice.result);
    }
    return 0;
}
