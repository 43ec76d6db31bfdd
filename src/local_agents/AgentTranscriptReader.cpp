#include "local_agents/AgentTranscriptReader.h"

#include "hub/HerdrProtocol.h"

namespace {

// Conversation files are not read yet in this build; every load says so.
class UnavailableTranscriptReader final : public AgentTranscriptReader {
public:
    QCoro::Task<Result<AgentTranscriptSnapshot>> load(std::optional<QString>, std::optional<QString>, QString) override
    {
        co_return HerdrProtocol::failure(
            QStringLiteral("Conversation history cannot be read in this version of Skelbrune."));
    }
};

std::shared_ptr<AgentTranscriptReader>& installed()
{
    static std::shared_ptr<AgentTranscriptReader> reader;
    return reader;
}

} // namespace

std::shared_ptr<AgentTranscriptReader> AgentTranscriptReader::shared()
{
    auto& reader = installed();
    if (!reader) {
        reader = std::make_shared<UnavailableTranscriptReader>();
    }
    return reader;
}

void AgentTranscriptReader::setShared(std::shared_ptr<AgentTranscriptReader> reader)
{
    installed() = std::move(reader);
}
