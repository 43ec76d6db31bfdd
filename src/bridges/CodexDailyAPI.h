#pragma once

#include "platform/Cancellation.h"
#include "platform/Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

// The one gateway for calls to a live Codex conversation on the app server's control socket. Every
// call opens a connection of its own; a call that changes a conversation first reads that conversation
// back and refuses when it is not the one named or cannot take the change.
namespace CodexDailyAPI {

// The methods that change a conversation and so are checked first.
[[nodiscard]] bool changesConversation(const QString& method);

// Sends `method` with `params` on `socket` and returns its result object. Does its socket work on the
// thread pool, ended early by `cancel`, and completes on the caller's thread. Fails with one sentence; a
// change (a checked one, a rename or an unarchive) sent without an answer fails as `uncertain`.
[[nodiscard]] QCoro::Task<Result<QJsonObject>> call(QString method, QJsonObject params, QString socket,
                                                   platform::CancelToken cancel);

// The input list of a plain text message.
[[nodiscard]] QJsonArray input(const QString& text);
// Readable text of a JSON value: objects and arrays indented with sorted keys, a text as it is.
[[nodiscard]] QString pretty(const QJsonValue& value);

} // namespace CodexDailyAPI
