#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

// The Codex controls' one gateway to the Codex app server. Every call opens its own connection to the
// control socket, sends one request (after reading the conversation back for the requests that change
// it) and closes the connection; nothing is kept between calls.
namespace CodexDailyAPI {

// Sends `method` with `params` on a fresh connection to `socket` and returns the reply's result object.
// The socket work runs on a background thread; completes on the caller's thread. A request that changes
// a conversation is refused, before it is sent, when the conversation is not the one named, cannot take
// input or (for archiving) is still running. Fails with one sentence.
[[nodiscard]] QCoro::Task<Result<QJsonObject>> call(QString method, QJsonObject params, QString socket);
// The same, blocking the calling thread; the result object as compact JSON bytes.
[[nodiscard]] Result<QByteArray> callNow(QString method, QByteArray params, QString socket);

// True for the requests that change a conversation and are read back first.
[[nodiscard]] bool changesConversation(const QString& method);

// The input list of a plain text message: one text item with empty "text_elements".
[[nodiscard]] QJsonArray input(const QString& text);
// A JSON value as display text: objects and arrays indented with sorted keys, texts as they are,
// numbers in decimal.
[[nodiscard]] QString pretty(const QJsonValue& value);

} // namespace CodexDailyAPI
