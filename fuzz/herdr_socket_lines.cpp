// The session socket: bytes arriving in chunks of any size are cut into lines, each read as an event line.
#include "FuzzInput.h"

#include "hub/HerdrSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const qsizetype chunk = 1 + data[0] % 64;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    QByteArray buffer;
    qsizetype scanned = 0;
    qsizetype taken = 0;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        buffer.append(bytes.mid(at, chunk));
        while (const auto line = HerdrSocket::takeLine(buffer, scanned)) {
            FUZZ_CHECK(!line->contains('\n'));
            FUZZ_CHECK(scanned <= buffer.size());
            taken += line->size() + 1;
            (void)HerdrSocket::isEvent(*line);
        }
    }
    // Nothing is lost or made up: what stays is exactly the bytes after the last line feed.
    FUZZ_CHECK(taken + buffer.size() == bytes.size());
    FUZZ_CHECK(!buffer.contains('\n'));
    return 0;
}
