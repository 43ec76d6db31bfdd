// The reading of a conversation file's context figures.
#include "slash_commands/ContextUsage.h"

#include "local_agents/AgentTranscript.h"
#include "platform/ReadOnlyFile.h"

#include <algorithm>

namespace ContextUsage {

std::optional<qint64> fileTokens(const QString& file)
{
    using platform::ReadOnlyFile;
    const Result<ReadOnlyFile> handle = ReadOnlyFile::open(file, ReadOnlyFile::Links::follow);
    const auto stamp = handle ? handle->stamp() : Result<platform::FileStamp>(handle.failure());
    if (!stamp) {
        return std::nullopt;
    }
    const qint64 length = std::max<qint64>(0, stamp->size);
    const Result<QByteArray> tail = handle->read(length >= tailBytes ? length - tailBytes : 0, tailBytes);
    if (!tail) {
        return std::nullopt;
    }
    return tokens(*tail);
}

Reading read(const Link& link)
{
    // Resolving may search the history folders for a conversation id, so it stays off the GUI thread too.
    const Result<QString> file = AgentTranscript::resolve(link.reference, link.kind, link.provider);
    if (!file) {
        return {};
    }
    return {true, fileTokens(*file)};
}

} // namespace ContextUsage
