#pragma once

#include "platform/Result.h"

#include <QJsonObject>
#include <QString>

#include <memory>

namespace CodexLocalServer {
class Cancel;
}

// The gateway's blocking call, for work already on a thread of its own. The engine's own: it opens a socket
// on the calling thread, so it is not on the engine's face.
namespace CodexDailyAPI {

// `call`, blocking the calling thread.
[[nodiscard]] Result<QJsonObject> callNow(const QString& method, const QJsonObject& params, const QString& socket,
                                          std::shared_ptr<CodexLocalServer::Cancel> cancel = {});

} // namespace CodexDailyAPI
