#pragma once

#include "bridges/CodexConversationReader.h"
#include "local_agents/AgentTranscriptReader.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Stands in for both conversation readers (transcript files and live Codex conversations) while alive.
// Each load is recorded; it is answered at once with the set reply, or, without one, waits until the
// test answers it, so a test can let results arrive late.
class FakeConversationReader final {
public:
    struct Call {
        std::optional<QString> reference;  // the transcript reference, or the Codex conversation id
        std::optional<QString> kind;
        QString provider;  // "codex-live" for a live Codex read
        bool operator==(const Call&) const = default;
    };

    FakeConversationReader();
    ~FakeConversationReader();
    FakeConversationReader(const FakeConversationReader&) = delete;
    FakeConversationReader& operator=(const FakeConversationReader&) = delete;

    // Answers every later load at once with `reply`; nothing makes later loads wait for answer().
    void answerAtOnce(std::optional<Result<AgentTranscriptSnapshot>> reply);
    // Completes the `index`-th load (0 first), from the event loop.
    void answer(int index, const Result<AgentTranscriptSnapshot>& reply);

    [[nodiscard]] QList<Call> calls() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// A snapshot with one user message per text.
[[nodiscard]] AgentTranscriptSnapshot conversation(const QStringList& texts,
                                                   std::optional<QString> model = std::nullopt);
