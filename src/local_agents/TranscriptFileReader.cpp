/*
 * Reads a conversation in two stages: first from files on a private worker thread, then, if that
 * fails and an id can be derived from the request, through the shared Codex reader. Each load is
 * one coroutine that suspends during both stages, so the calling thread stays free. The cancel
 * token is checked after each wait and before the result is looked at, so a load cancelled late
 * drops even a finished result.
 */
#include "local_agents/TranscriptFileReader.h"

#include "bridges/CodexConversationReader.h"
#include "local_agents/AgentTranscriptFiles.h"
#include "platform/Background.h"

namespace {

// On the worker; the token is only asked whether it was cancelled.
Result<AgentTranscriptSnapshot> loadFiles(std::shared_ptr<AgentTranscriptFiles> files, std::optional<QString> reference,
                                          std::optional<QString> kind, QString provider, platform::CancelToken cancel)
{
    // The lambda borrows `cancel` from this call's frame, so it must not be kept or called once
    // `load` has returned.
    return files->load(reference, kind, provider, [&cancel] { return platform::isCancelled(cancel); });
}

QCoro::Task<Result<AgentTranscriptSnapshot>> loadOnWorker(QThreadPool& worker,
                                                          std::shared_ptr<AgentTranscriptFiles> files,
                                                          std::optional<QString> reference,
                                                          std::optional<QString> kind, QString provider,
                                                          platform::CancelToken cancel)
{
    // `files` can be moved because nothing below uses it, while `reference`, `kind` and `provider`
    // are passed without a move since the fallback reads them again.
    Result<AgentTranscriptSnapshot> result =
        co_await platform::inBackground(worker, &loadFiles, std::move(files), reference, kind, provider, cancel);
    if (platform::isCancelled(cancel)) {
        co_return cancelledFailure();
    }
    if (result) {
        co_return result;
    }
    // Without an id there is nobody else to ask, so the caller gets the failure of the file read.
    const auto id = AgentTranscriptFiles::codexFallbackID(reference, kind, provider);
    if (!id) {
        co_return result;
    }
    const auto codex = CodexConversationReader::shared();
    Result<AgentTranscriptSnapshot> live = co_await codex->read(*id, cancel);
    if (platform::isCancelled(cancel)) {
        co_return cancelledFailure();
    }
    co_return live;
}

} // namespace

TranscriptFileReader::TranscriptFileReader() : m_files(std::make_shared<AgentTranscriptFiles>())
{
    // A second thread would let two loads use `m_files` at once and finish out of order.
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("TranscriptFileReader"));
}

TranscriptFileReader::~TranscriptFileReader() { m_worker.waitForDone(); }

QCoro::Task<Result<AgentTranscriptSnapshot>> TranscriptFileReader::load(std::optional<QString> reference,
                                                                       std::optional<QString> kind, QString provider,
                                                                       platform::CancelToken cancel)
{
    // The file work is queued before this returns: loads keep their order on the one worker.
    return loadOnWorker(m_worker, m_files, std::move(reference), std::move(kind), std::move(provider),
                        std::move(cancel));
}
