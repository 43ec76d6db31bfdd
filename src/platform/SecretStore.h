#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// The user's secret storage: one secret per service and account. Never falls back to a plain file.
// Main thread; the operations may complete later on the event loop.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored secret; nothing when there is none or the store cannot be reached.
    [[nodiscard]] virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;
    // Replaces the stored secret; fails when it could not be stored.
    [[nodiscard]] virtual QCoro::Task<Status> save(QString service, QString account, QByteArray secret) = 0;
    // Removes the secret; removing none is no failure.
    [[nodiscard]] virtual QCoro::Task<Status> remove(QString service, QString account) = 0;
};

} // namespace platform
