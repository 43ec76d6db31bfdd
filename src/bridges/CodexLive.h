#pragma once

#include "bridges/CodexLocalServer.h"
#include "model/HerdrAgent.h"
#include "platform/Result.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// The conversations loaded in the Codex app server as agent rows of the hub, and queueing a message into
// one of them with the Codex program. Keeps nothing between calls.
namespace CodexLive {

// At most this many loaded conversation ids are accepted from the server.
inline constexpr qsizetype loadedLimit = 1000;

// The rows of every loaded top-level conversation, in the server's order. Does its socket work on a
// background thread, ended early by `cancel`, and completes on the caller's; any failure fails the whole
// listing.
[[nodiscard]] QCoro::Task<Result<QList<HerdrAgent>>> list(platform::CancelToken cancel);
// The same, blocking the calling thread.
[[nodiscard]] Result<QList<HerdrAgent>> listNow(CodexLocalServer::CancelFlag cancel = {});
// Every page of "thread/loaded/list" on `connection`.
[[nodiscard]] Result<QStringList> loadedIDs(CodexLocalServer::Connection& connection);
// One conversation ("thread/read"'s "thread") as a row; nothing for a sub-agent's, an ephemeral helper's,
// an unknown status or a malformed one.
[[nodiscard]] std::optional<HerdrAgent> agent(const QJsonObject& thread);
// What the request worker is told of each listed conversation (`CodexRequestControllerInterface::watch`):
// its state and title, which change when a new conversation gets its first message.
[[nodiscard]] QHash<QString, QString> watched(const QList<HerdrAgent>& rows);

// The queue of a live conversation: whether it holds messages (a message leaves it as its turn starts),
// and the first one's id when it holds them while the conversation is idle: Codex keeps the queue of a
// conversation whose turn was interrupted until it is started again ("thread/queue/start"). The id is empty
// for a message the server gave none.
struct Queue {
    bool empty = true;
    std::optional<QString> held;
};
// Reads the queue of the live conversation `id`. Socket work as `list`'s.
[[nodiscard]] QCoro::Task<Result<Queue>> readQueue(QString id, platform::CancelToken cancel);

// Queues `text` into the live conversation `id` through "codex queue"; succeeds only when the program
// has acknowledged the message ("Queued message … for thread <id>."), else fails with "Codex did not confirm
// that the message was queued.". Fails with one sentence, or the program run's failure unchanged.
// `cancel` ends its look at the live conversations.
[[nodiscard]] QCoro::Task<Status> queue(QString id, QString text, platform::CancelToken cancel);
// The argument list of that program run; the text is glued to "--message=" so that it is never an option.
[[nodiscard]] Result<QStringList> queueArguments(const QString& id, const QString& text);

} // namespace CodexLive
