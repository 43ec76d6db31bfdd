/*
 * Keeps secrets in a hash keyed by service and account, which a test can fill or inspect directly
 * through the public field. Nothing outlives the object.
 */
#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QPair>

// A secret store held in memory, for tests. Completes at once.
class MemorySecretStore final : public platform::SecretStore {
public:
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override
    {
        const auto found = secrets.constFind({service, account});
        // An absent entry gives nullopt, while a stored empty secret comes back as an empty array.
        co_return found == secrets.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
    }

    [[nodiscard]] QCoro::Task<Status> save(QString service, QString account, QByteArray secret) override
    {
        secrets.insert({service, account}, secret);
        co_return Done{};
    }

    [[nodiscard]] QCoro::Task<Status> remove(QString service, QString account) override
    {
        // Removing an absent entry succeeds too.
        secrets.remove({service, account});
        co_return Done{};
    }

    QHash<QPair<QString, QString>, QByteArray> secrets;
};
