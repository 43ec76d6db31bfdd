/*
 * Keeps the shared reader in one function-local static, which `shared` fills with a
 * `TranscriptFileReader` whenever it is empty. The pointer a caller holds keeps a reader alive
 * after `setShared` has replaced it.
 */
#include "local_agents/AgentTranscriptReader.h"

#include "local_agents/TranscriptFileReader.h"

namespace {

std::shared_ptr<AgentTranscriptReader>& installedTranscriptReader()
{
    static std::shared_ptr<AgentTranscriptReader> reader;
    return reader;
}

} // namespace

std::shared_ptr<AgentTranscriptReader> AgentTranscriptReader::shared()
{
    auto& reader = installedTranscriptReader();
    if (!reader) {
        reader = std::make_shared<TranscriptFileReader>();
    }
    return reader;
}

void AgentTranscriptReader::setShared(std::shared_ptr<AgentTranscriptReader> reader)
{
    installedTranscriptReader() = std::move(reader);
}
