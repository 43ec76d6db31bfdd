#pragma once

#include "model/AgentSessionDetails.h"
#include "model/AgentTranscriptMessage.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Claude Code's and Codex's conversation files (JSON Lines): where they are and what their records say.
namespace AgentTranscript {

inline constexpr qsizetype messageLimit = 100;

// What one file's parse carries from one batch of lines to the next.
struct ParseState {
    QList<AgentTranscriptMessage> messages;  // oldest first, at most the last 100 after each batch
    QSet<QString> seen;                      // every message id taken, also of dropped messages
    qint64 lines = 0;                        // lines handed to the parser, blank and unparsable ones too
    AgentSessionDetails details;
};

// The conversation file that `reference` names: a file path (`kind` "path", a leading "~" allowed) or a
// conversation id (`kind` "id"), for the agent program `provider` (its text contains "codex" or "claude").
// The result is a canonical path inside the provider's history folders, ending in ".jsonl"; a "path"
// candidate need not exist. Fails with one of four sentences for the user. Any thread.
[[nodiscard]] Result<QString> resolve(const std::optional<QString>& reference, const std::optional<QString>& kind,
                                      const QString& provider);


// The session details found in `lines`, starting from none. Unparsable lines are passed over. Pure.
[[nodiscard]] AgentSessionDetails details(QByteArrayView lines);

// Parses complete lines (the final line feed may be missing) into `state`. Never fails. Pure.
void consume(QByteArrayView lines, ParseState& state);

} // namespace AgentTranscript
