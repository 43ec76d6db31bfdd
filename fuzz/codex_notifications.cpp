// The Codex app server's notifications the request worker follows: a request resolved, a command or file
// change item, a conversation closed and a turn completed; and the turn a request's params name.
#include "FuzzInput.h"

#include "bridges/CodexNotification.h"
#include "platform/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray message = fuzzBytes(data, size);
    (void)CodexNotification::turnOf(message);
    const std::optional<CodexNotification> notification = CodexNotification::read(message);
    if (!notification) {
        return 0;
    }
    using Kind = CodexNotification::Kind;
    switch (notification->kind) {
    case Kind::requestResolved:
        // The id is compared byte for byte with a request's, so it must read back as what was written.
        if (const auto id = platform::JsonWriter::readFragment(notification->requestID)) {
            FUZZ_CHECK(platform::JsonWriter::writeFragment(*id) == notification->requestID);
        }
        break;
    case Kind::item:
        FUZZ_CHECK(!notification->item.isEmpty());
        break;
    case Kind::threadClosed:
    case Kind::turnCompleted:
        break;
    }
    return 0;
}
