#pragma once

#include "platform/SecretStore.h"

namespace platform {

// The desktop's Secret Service, through qtkeychain, with its plain-text fallback turned off.
class KeychainSecretStore final : public SecretStore {
public:
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    [[nodiscard]] QCoro::Task<Status> save(QString service, QString account, QByteArray secret) override;
    [[nodiscard]] QCoro::Task<Status> remove(QString service, QString account) override;
};

} // namespace platform
