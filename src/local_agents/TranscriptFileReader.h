#pragma once

#include "local_agents/AgentTranscriptReader.h"

#include <QThreadPool>

#include <memory>

class AgentTranscriptFiles;

// The built-in reader of Claude Code's and Codex's conversation files. One worker thread takes the
// loads one at a time, in order; each completes on the caller's thread. A Codex conversation whose file
// cannot be read is asked of CodexConversationReader::shared() instead, when its id is known.
class TranscriptFileReader final : public AgentTranscriptReader {
public:
    TranscriptFileReader();
    // Waits for the file work in progress; loads still awaited complete later, from the event loop.
    ~TranscriptFileReader() override;
    TranscriptFileReader(const TranscriptFileReader&) = delete;
    TranscriptFileReader& operator=(const TranscriptFileReader&) = delete;

    // Main thread. A cancelled load ends with cancelledFailure(), with no fallback.
    QCoro::Task<Result<AgentTranscriptSnapshot>> load(std::optional<QString> reference, std::optional<QString> kind,
                                                     QString provider, platform::CancelToken cancel = {}) override;

private:
    std::shared_ptr<AgentTranscriptFiles> m_files;  // touched only on the worker
    QThreadPool m_worker;
};
