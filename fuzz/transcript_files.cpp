// The incremental conversation-file reader, with the file growing in random chunks (partial last lines)
// and being cut short or rewritten between reads.
#include "FuzzInput.h"

#include "local_agents/AgentTranscriptFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Both statics are built on the first call, so all inputs of one run share a single folder.
const QString& filePath()
{
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/skelbrune-fuzz-XXXXXX"));
    static const QString path = folder.path() + QStringLiteral("/rollout.jsonl");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString path = filePath();
    // Each input starts without a file, so nothing is left from the one before.
    QFile::remove(path);
    AgentTranscriptFiles files;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const auto op = static_cast<unsigned char>(bytes.at(at++));
        // The low two bits of a byte choose the step and the upper six give a length from 0 to 63.
        // Byte 41 is 10 * 4 + 1, so it appends up to 10 bytes.
        const qsizetype length = std::min<qsizetype>(op >> 2, bytes.size() - at);
        QFile file(path);
        switch (op & 3) {
        case 0:
        case 1:  // append
            if (file.open(QIODevice::Append)) {
                file.write(bytes.mid(at, length));
            }
            at += length;
            break;
        case 2:  // cut short
            if (file.exists()) {
                // Keeps 0 to 63 parts in 64: with an upper value of 32, a file of 200 bytes is cut
                // to 100.
                file.resize(file.size() * (op >> 2) / 64);
            }
            break;
        default:
            break;
        }
        if (const auto snapshot = files.read(path)) {
            FUZZ_CHECK(snapshot->messages.size() <= AgentTranscript::messageLimit);
        }
    }
    return 0;
}
