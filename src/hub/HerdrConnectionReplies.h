#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// What the connection reads of Herdr's program output besides the protocol replies. Pure.
namespace HerdrConnectionReplies {

// The protocol of `api schema --json`: an object with "schemas" and a whole-number "protocol".
[[nodiscard]] Result<int> readSchema(const QByteArray& reply);

// Session name to socket path, from `session list --json`, for the visible sessions whose record names
// an absolute path that no other session's record names; later records of one session win.
[[nodiscard]] QHash<QString, QString> readSocketPaths(const QByteArray& reply, const QStringList& visible);

} // namespace HerdrConnectionReplies
