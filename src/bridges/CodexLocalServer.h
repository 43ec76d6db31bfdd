#pragma once

#include "model/AgentTranscriptMessage.h"
#include "model/AgentTranscriptSnapshot.h"
#include "model/ProviderUsage.h"
#include "platform/Cancellation.h"
#include "platform/Result.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The Codex app server's control socket: JSON-RPC, one message per WebSocket message, with the WebSocket
// spoken over a Unix socket by our own small blocking client. Every piece of work opens its own
// connection, uses it from one thread and drops it; nothing here is shared or pooled.
namespace CodexLocalServer {

// Bounds on what the server may send: one frame, one joined message, and the handshake reply header.
inline constexpr qsizetype messageLimit = 16'000'000;
inline constexpr qsizetype handshakeLimit = 8192;
// Every socket send and receive gives up after this long; a whole call after `callTime`.
inline constexpr std::chrono::seconds socketTimeout{3};
inline constexpr std::chrono::seconds callTime{12};

using Deadline = std::chrono::steady_clock::time_point;

// Ends a connection's work from any thread: a receive or send waiting on the socket, the opening
// handshake's included, wakes at once and fails. Cancelling cannot be undone.
class Cancel final {
public:
    Cancel();
    Cancel(const Cancel&) = delete;
    Cancel& operator=(const Cancel&) = delete;

    // Any thread; later calls do nothing.
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }
    // Readable once cancelled; -1 when the system gave no descriptor (the flag alone then counts).
    [[nodiscard]] int fd() const { return m_fd.get(); }

private:
    std::atomic_bool m_cancelled{false};
    platform::UniqueFd m_fd;
};
using CancelFlag = std::shared_ptr<Cancel>;

// A cancel flag that follows the owner's task token while socket work runs on another thread: cancelling
// the task (the owner's end, the quit among them) ends the work's socket waits at once. Main thread only;
// held by the awaiting coroutine for the length of the work.
class CancelLink final {
public:
    explicit CancelLink(platform::CancelToken token);
    ~CancelLink();
    CancelLink(const CancelLink&) = delete;
    CancelLink& operator=(const CancelLink&) = delete;

    [[nodiscard]] const CancelFlag& flag() const { return m_flag; }

private:
    platform::CancelToken m_token;
    CancelFlag m_flag = std::make_shared<Cancel>();
    platform::Cancellation::Subscription m_subscription = 0;
};

// "$CODEX_HOME/app-server-control/app-server-control.sock", or under "~/.codex" when CODEX_HOME is empty,
// relative or unset (platform::ConfigFolders::codex). Read afresh at every call; the texts are joined as
// they are.
[[nodiscard]] QString socketPath();

// True when `socket` surely names no socket: the path, or a folder on it, does not exist. Without a
// server there is usually no socket file at all, and the attempts repeat every few seconds all day.
[[nodiscard]] bool surelyAbsent(const QString& socket);
// What a connection to an absent server fails with.
[[nodiscard]] QString unavailable();

// True when `failure` is the server's own error reply to a call: the server refused that one call, and
// the connection stays sound for the others.
[[nodiscard]] bool isErrorReply(const Failure& failure);

// A Codex conversation id: the 36-character hyphenated UUID form, hexadecimal digits in either case.
[[nodiscard]] bool isConversationID(const QString& text);

// Where readMessage gets exactly `count` bytes from (failing when it cannot), and how it answers a ping.
using Receive = std::function<Result<QByteArray>(qsizetype count)>;
using AnswerPing = std::function<Status(const QByteArray& payload)>;

// Reads server frames through `receive` until one whole text message has arrived and returns its payload;
// a ping's payload goes to `answerPing`. Refuses masked frames, control frames over 125 bytes or split,
// unknown opcodes, and any length that would take the message past messageLimit before reading it.
[[nodiscard]] Result<QByteArray> readMessage(const Receive& receive, const AnswerPing& answerPing);

// One blocking connection. Not for use from two threads at once. After any failure the stream may be
// out of step: drop the connection and open a new one.
class Connection final {
public:
    // Opens `socket`, performs the WebSocket opening handshake and the "initialize"/"initialized"
    // exchange. Blocks for up to the limits above. Fails with one sentence.
    [[nodiscard]] static Result<std::unique_ptr<Connection>> open(const QString& socket, CancelFlag cancel = {});

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one request and returns the "result" object of its reply. Every other object message that
    // arrives meanwhile goes to `onEvent` (when set), in order; other JSON values are dropped.
    [[nodiscard]] Result<QJsonObject> call(const QString& method, const QJsonObject& params);
    // Reads frames until one whole data message has arrived (answering pings); its payload.
    [[nodiscard]] Result<QByteArray> message();
    // Writes one final, masked client frame.
    [[nodiscard]] Status frame(const QByteArray& payload, quint8 opcode);
    // Sends every byte of `bytes`.
    [[nodiscard]] Status write(const QByteArray& bytes);
    // Exactly `count` bytes, within the deadline.
    [[nodiscard]] Result<QByteArray> receive(qsizetype count);

    [[nodiscard]] int fd() const { return m_fd.get(); }
    [[nodiscard]] Deadline deadline() const { return m_deadline; }
    // A user reading with `message` itself sets the deadline before each read.
    void setDeadline(Deadline deadline) { m_deadline = deadline; }
    void setOnEvent(std::function<void(const QByteArray&)> onEvent) { m_onEvent = std::move(onEvent); }

private:
    Connection(platform::UniqueFd fd, CancelFlag cancel);
    [[nodiscard]] Status handshake();
    [[nodiscard]] Status initialize();
    [[nodiscard]] bool expired() const;
    enum class Wait { ready, timedOut, cancelled };
    // Waits up to the socket time-out until the socket is ready for `events` or the work is cancelled.
    [[nodiscard]] Wait wait(short events) const;

    platform::UniqueFd m_fd;
    qint64 m_nextID = 0;
    Deadline m_deadline;
    std::function<void(const QByteArray&)> m_onEvent;
    CancelFlag m_cancel;
};

// ---- Conversation reading and usage ----

// The latest turns (at most 20) of the conversation `id`, with its branch, model and reasoning effort.
// Blocking; call it away from the main thread. A malformed id fails before the socket is touched.
[[nodiscard]] Result<AgentTranscriptSnapshot> read(const QString& id, CancelFlag cancel = {});
// The messages of `turns` (oldest first): user and assistant messages and tool steps; the last 100.
[[nodiscard]] QList<AgentTranscriptMessage> messages(const QJsonArray& turns);
// A tool step ("commandExecution", "mcpToolCall", "fileChange") as an activity line; else nothing.
[[nodiscard]] std::optional<AgentTranscriptMessage> toolActivity(const QJsonObject& item);

struct Usage {
    ProviderUsage row;
    std::optional<QString> label;
    bool operator==(const Usage&) const = default;
};
// The account's rate limits as the Codex usage row and a one-line label. Does its socket work on a
// background thread, ended early by `cancel`; completes on the caller's thread.
[[nodiscard]] QCoro::Task<Result<Usage>> usage(platform::CancelToken cancel);

struct UsageWindowSummary {
    int remaining = 0;
    QString period;
    bool operator==(const UsageWindowSummary&) const = default;
};
// The window the label describes: the weekly one, else the first; nothing when unusable.
[[nodiscard]] std::optional<UsageWindowSummary> usageWindow(const QJsonObject& result);
// "Codex 73% left · this week"; nothing without a usable window.
[[nodiscard]] std::optional<QString> usageLabel(const QJsonObject& result);

} // namespace CodexLocalServer
