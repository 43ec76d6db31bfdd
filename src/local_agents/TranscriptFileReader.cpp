#include "local_agents/TranscriptFileReader.h"

#include "bridges/CodexConversationReader.h"
#include "local_agents/AgentTranscriptFiles.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <atomic>

namespace {

// The cancel token lives on the caller's thread; the worker sees it through this flag.
class CancelFlag final {
public:
    explicit CancelFlag(platform::CancelToken token) : m_token(std::move(token))
    {
        if (!m_token) {
            return;
        }
        m_flag->store(m_token->isCancelled());
        m_subscription = m_token->subscribe([flag = m_flag] { flag->store(true); });
    }
    ~CancelFlag()
    {
        if (m_token) {
            m_token->unsubscribe(m_subscription);
        }
    }
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    [[nodiscard]] AgentTranscriptFiles::Cancelled check() const
    {
        return [flag = m_flag] { return flag->load(); };
    }
    [[nodiscard]] bool isSet() const { return m_flag->load(); }

private:
    platform::CancelToken m_token;
    std::shared_ptr<std::atomic_bool> m_flag = std::make_shared<std::atomic_bool>(false);
    platform::Cancellation::Subscription m_subscription = 0;
};

QCoro::Task<Result<AgentTranscriptSnapshot>> loadOnWorker(QFuture<Result<AgentTranscriptSnapshot>> work,
                                                          std::shared_ptr<CancelFlag> cancel,
                                                          platform::CancelToken token,
                                                          std::optional<QString> reference,
                                                          std::optional<QString> kind, QString provider)
{
    Result<AgentTranscriptSnapshot> result = co_await work;
    if (cancel->isSet()) {
        co_return AgentTranscriptFiles::cancelled();
    }
    if (result) {
        co_return result;
    }
    const auto id = AgentTranscriptFiles::codexFallbackID(reference, kind, provider);
    if (!id) {
        co_return result;
    }
    const auto codex = CodexConversationReader::shared();
    Result<AgentTranscriptSnapshot> live = co_await codex->read(*id, std::move(token));
    if (cancel->isSet()) {
        co_return AgentTranscriptFiles::cancelled();
    }
    co_return live;
}

} // namespace

TranscriptFileReader::TranscriptFileReader() : m_files(std::make_shared<AgentTranscriptFiles>())
{
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("TranscriptFileReader"));
}

TranscriptFileReader::~TranscriptFileReader() { m_worker.waitForDone(); }

QCoro::Task<Result<AgentTranscriptSnapshot>> TranscriptFileReader::load(std::optional<QString> reference,
                                                                       std::optional<QString> kind, QString provider,
                                                                       platform::CancelToken cancel)
{
    auto flag = std::make_shared<CancelFlag>(cancel);
    auto work = QtConcurrent::run(&m_worker, [files = m_files, reference, kind, provider, check = flag->check()] {
        return files->load(reference, kind, provider, check);
    });
    return loadOnWorker(std::move(work), std::move(flag), std::move(cancel), std::move(reference), std::move(kind),
                        std::move(provider));
}
