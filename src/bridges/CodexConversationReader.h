#pragma once

#include "model/AgentTranscriptSnapshot.h"
#include "platform/Cancellation.h"
#include "platform/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// Reads one live Codex conversation (its thread and newest turns, with branch, model and reasoning
// effort) from the Codex app server's control socket. The one reader is shared; tests install their own.
class CodexConversationReader {
public:
    virtual ~CodexConversationReader() = default;

    // The conversation `conversationID`. Does its socket work away from the caller's thread, ended early
    // by `cancel`, and completes on it; fails with the connection's or the server's error.
    [[nodiscard]] virtual QCoro::Task<Result<AgentTranscriptSnapshot>> read(QString conversationID,
                                                                          platform::CancelToken cancel) = 0;

    // The reader in use. Callers keep the returned pointer for the length of a read.
    [[nodiscard]] static std::shared_ptr<CodexConversationReader> shared();
    // Tests: installs `reader`; nullptr restores the built-in one.
    static void setShared(std::shared_ptr<CodexConversationReader> reader);
};
