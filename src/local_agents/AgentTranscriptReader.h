#pragma once

#include "model/AgentTranscriptSnapshot.h"
#include "platform/Cancellation.h"
#include "platform/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Reads agents' conversation files. The one reader is shared; tests install their own.
class AgentTranscriptReader {
public:
    virtual ~AgentTranscriptReader() = default;

    // The conversation that `reference` (a file path or a conversation id; `kind` "path" or "id") names
    // for the agent program `provider`. Completes on the caller's thread; a reference that cannot be
    // resolved fails with a sentence for the user. Once `cancel` fires the load stops early and fails.
    [[nodiscard]] virtual QCoro::Task<Result<AgentTranscriptSnapshot>> load(std::optional<QString> reference,
                                                                           std::optional<QString> kind,
                                                                           QString provider,
                                                                           platform::CancelToken cancel = {}) = 0;

    // The reader in use. Callers keep the returned pointer for the length of a load.
    [[nodiscard]] static std::shared_ptr<AgentTranscriptReader> shared();
    // Tests: installs `reader`; nullptr restores the built-in one.
    static void setShared(std::shared_ptr<AgentTranscriptReader> reader);
};
