#pragma once

#include "model/HerdrAgent.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <optional>

// Readers of the Herdr program's and session socket's JSON replies, and the one factory of
// user-facing failures. Pure; callable from any thread.
namespace HerdrProtocol {

inline constexpr const char* errorDomain = "Skelbrune.Herdr";

// A user-facing failure: domain "Skelbrune.Herdr", code 1, `message` as the description.
[[nodiscard]] Failure failure(const QString& message, FailureKind kind = FailureKind::other);
// Failures the connection, the selection and the agent actions share.
inline const QString notFound = QStringLiteral("Herdr was not found. Install it or choose its executable below.");
inline const QString notUtf8 = QStringLiteral("Terminal output is not valid UTF-8 text.");
// A message longer than the way it would be sent can carry, `limit` bytes, refused before sending.
[[nodiscard]] QString tooLongToSend(qsizetype limit);
// A message whose program never started: `why` is the failed start's sentence.
[[nodiscard]] QString nothingSent(const QString& why);
// Text another program wrote, to be followed by a sentence of ours: ended with a full stop unless it ends
// a sentence already (".", "!", "?", "…"), so the two never run together.
[[nodiscard]] QString sentence(const QString& text);

// A reply that is not JSON, as a sentence naming the parser's finding and where it stopped.
[[nodiscard]] Failure unreadable(const QJsonParseError& error);

// The reply envelope: fails on bad JSON, a non-object, or an "error" object; else the "result"
// object, or the whole object when there is none.
[[nodiscard]] Result<QJsonObject> result(const QByteArray& reply);

// The running session names of a session-list reply, without duplicates, sorted ascending.
[[nodiscard]] Result<QStringList> sessions(const QByteArray& reply);

// The text of a pane-read reply.
[[nodiscard]] Result<QString> output(const QByteArray& reply);

// The agents of an agent-list reply, in reply order. One bad pane id fails the whole reply.
[[nodiscard]] Result<QList<HerdrAgent>> agents(const QByteArray& reply, const QString& session,
                                               const std::optional<HerdrMachine>& machine);

// An identifier that may go onto a command line: not empty and not starting with "-".
[[nodiscard]] bool isSafeIdentifier(const QString& identifier);

// The end of an agent-start command line that resumes conversation `id` of agent program `provider`:
// "--" and the program's own resume options. Without an id: "--", "--no-daemon" for codex, else nothing.
// Refuses, with one sentence, an id that the catalogue's integrated programs cannot take safely.
[[nodiscard]] Result<QStringList> resumeArguments(const QString& provider, const std::optional<QString>& id);

// Whether an agent's conversation `reference` and conversation `id` name one conversation: by conversation
// key for codex and claude, else by exact text. False without a reference.
[[nodiscard]] bool sameConversation(const std::optional<QString>& reference, const QString& id,
                                    const QString& provider);

// Whether a freshly listed agent is still the one `expected` was: the same pane, terminal and program. A
// pane id alone is no proof, since a pane's id comes back for whatever runs there next.
[[nodiscard]] bool sameAgent(const HerdrAgent& listed, const HerdrAgent& expected);

// Whether a freshly listed agent is still the pane a prompt was meant for, with the same terminal and
// program, and ready for a message ("idle" or "done").
[[nodiscard]] bool canPrompt(const std::optional<HerdrAgent>& listed, const HerdrAgent& expected);

// Whether a screen shows Claude Code's hook-review screen (all three of its phrases).
[[nodiscard]] bool isHookManager(const QString& screen);

} // namespace HerdrProtocol
