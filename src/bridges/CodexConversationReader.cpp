#include "bridges/CodexConversationReader.h"

#include "hub/HerdrProtocol.h"

namespace {

// The Codex app-server client is not part of this build yet; every read says so.
class UnavailableCodexReader final : public CodexConversationReader {
public:
    QCoro::Task<Result<AgentTranscriptSnapshot>> read(QString) override
    {
        co_return HerdrProtocol::failure(
            QStringLiteral("Live Codex conversations cannot be read in this version of Skelbrune."));
    }
};

std::shared_ptr<CodexConversationReader>& installed()
{
    static std::shared_ptr<CodexConversationReader> reader;
    return reader;
}

} // namespace

std::shared_ptr<CodexConversationReader> CodexConversationReader::shared()
{
    auto& reader = installed();
    if (!reader) {
        reader = std::make_shared<UnavailableCodexReader>();
    }
    return reader;
}

void CodexConversationReader::setShared(std::shared_ptr<CodexConversationReader> reader)
{
    installed() = std::move(reader);
}
