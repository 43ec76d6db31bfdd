/*
 * Hands out one shared reader, built on first use, whose read runs CodexLocalServer::read on a
 * pool thread and resumes with its result.
 */
#include "bridges/CodexConversationReader.h"

#include "bridges/CodexLocalServer.h"

#include "platform/Background.h"

namespace {

// Reads over the control socket on a pool thread, so the caller's thread never blocks.
class LiveCodexReader final : public CodexConversationReader {
public:
    QCoro::Task<Result<AgentTranscriptSnapshot>> read(QString conversationID, platform::CancelToken cancel) override
    {
        // The link stays in the coroutine's frame across the await, so the caller's token and the
        // worker's flag remain tied until the read ends.
        const CodexLocalServer::CancelLink link(std::move(cancel));
        Result<AgentTranscriptSnapshot> snapshot =
            co_await platform::inBackground(&CodexLocalServer::read, conversationID, link.flag());
        co_return snapshot;
    }
};

// The single slot behind shared and setShared; null means that the next shared call builds the
// live reader.
std::shared_ptr<CodexConversationReader>& installedCodexReader()
{
    static std::shared_ptr<CodexConversationReader> reader;
    return reader;
}

} // namespace

std::shared_ptr<CodexConversationReader> CodexConversationReader::shared()
{
    auto& reader = installedCodexReader();
    if (!reader) {
        reader = std::make_shared<LiveCodexReader>();
    }
    return reader;
}

void CodexConversationReader::setShared(std::shared_ptr<CodexConversationReader> reader)
{
    installedCodexReader() = std::move(reader);
}
