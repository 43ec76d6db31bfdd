#include "support/FakeConversationReader.h"

#include <QCoreApplication>

#include <coroutine>

struct FakeConversationReader::State {
    struct Load {
        std::optional<Result<AgentTranscriptSnapshot>> reply;
        // Stays null unless a coroutine has suspended on this load; answer() resumes only when it
        // is set.
        std::coroutine_handle<> waiting;
    };
    QList<Call> calls;
    QList<std::shared_ptr<Load>> loads;
    std::optional<Result<AgentTranscriptSnapshot>> atOnce;
};

namespace {

using State = FakeConversationReader::State;

// Holds a plain pointer: GCC 12 destroys owning temporaries of a braced awaiter twice.
struct Answered {
    // The awaiting coroutine's own shared pointer keeps the load alive across the suspension.
    State::Load* load;
    [[nodiscard]] bool await_ready() const noexcept { return load->reply.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { load->waiting = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<Result<AgentTranscriptSnapshot>> record(std::shared_ptr<State> state, FakeConversationReader::Call call)
{
    // A QCoro task starts running when called, so the call is logged before the caller awaits the
    // result.
    state->calls.append(call);
    auto load = std::make_shared<State::Load>();
    // The preset is copied per load: changing it later leaves loads that are already waiting
    // untouched.
    load->reply = state->atOnce;
    state->loads.append(load);
    Answered answered{load.get()};
    co_await answered;
    // The reply is set by now on both routes, since answer() stores it before queueing the resume.
    co_return *load->reply;
}

class TranscriptReader final : public AgentTranscriptReader {
public:
    explicit TranscriptReader(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    QCoro::Task<Result<AgentTranscriptSnapshot>> load(std::optional<QString> reference, std::optional<QString> kind,
                                                     QString provider, platform::CancelToken) override
    {
        return record(m_state, {reference, kind, provider});
    }

private:
    std::shared_ptr<State> m_state;
};

class CodexReader final : public CodexConversationReader {
public:
    explicit CodexReader(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    QCoro::Task<Result<AgentTranscriptSnapshot>> read(QString conversationID, platform::CancelToken) override
    {
        return record(m_state, {conversationID, std::nullopt, QStringLiteral("codex-live")});
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace

FakeConversationReader::FakeConversationReader() : m_state(std::make_shared<State>())
{
    AgentTranscriptReader::setShared(std::make_shared<TranscriptReader>(m_state));
    CodexConversationReader::setShared(std::make_shared<CodexReader>(m_state));
}

FakeConversationReader::~FakeConversationReader()
{
    AgentTranscriptReader::setShared(nullptr);
    CodexConversationReader::setShared(nullptr);
    // Loads the test left unanswered end now (from the event loop), so no waiting coroutine is stranded.
    for (int index = 0; index < m_state->loads.size(); ++index) {
        // Loads that already have a reply are skipped by answer(). The queued resume needs only
        // the coroutine handle, so it may run after this destructor has returned.
        answer(index, Failure{QStringLiteral("Test"), 1, QStringLiteral("The reader is gone.")});
    }
}

void FakeConversationReader::answerAtOnce(std::optional<Result<AgentTranscriptSnapshot>> reply)
{
    m_state->atOnce = std::move(reply);
}

void FakeConversationReader::answer(int index, const Result<AgentTranscriptSnapshot>& reply)
{
    // value() yields a null pointer for an index out of range, so such an answer is ignored, as is
    // a second answer to the same load.
    const auto load = m_state->loads.value(index);
    if (!load || load->reply) {
        return;
    }
    load->reply = reply;
    if (const auto waiting = load->waiting) {
        // Queued so that the waiting code never runs inside the caller of answer(); it needs a
        // live QCoreApplication and a running event loop.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
}

QList<FakeConversationReader::Call> FakeConversationReader::calls() const { return m_state->calls; }

AgentTranscriptSnapshot conversation(const QStringList& texts, std::optional<QString> model)
{
    AgentTranscriptSnapshot snapshot;
    for (const QString& text : texts) {
        snapshot.messages.append({text, QStringLiteral("user"), text, std::nullopt});
    }
    snapshot.details.model = std::move(model);
    return snapshot;
}
