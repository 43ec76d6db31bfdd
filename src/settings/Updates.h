#pragma once

#include <QString>

#include <functional>
#include <optional>

// The application-update wrapper. It stays off unless a public signing key is configured; until the
// update framework lands it never finds an update.
class Updates final {
public:
    [[nodiscard]] static Updates& shared();

    // The version of an update that is waiting; none when no update is pending.
    [[nodiscard]] const std::optional<QString>& pending() const { return m_pending; }
    // Called when `pending` changes.
    std::function<void()> onChange;

    // Creates the update controller once, and only when a public signing key is configured.
    void start();
    // A signing key is configured (the build's or SKELBRUNE_UPDATE_KEY).
    [[nodiscard]] static bool hasSigningKey();
    // Asks the controller, when there is one, to look for updates now.
    void checkForUpdates();

    [[nodiscard]] bool startRequested() const { return m_startRequested; }
    [[nodiscard]] bool hasController() const { return m_controller; }

private:
    Updates() = default;
    std::optional<QString> m_pending;
    bool m_startRequested = false;
    bool m_controller = false;
};
