#pragma once

#include "platform/UpdateFramework.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The application-update wrapper. It starts the update framework only when a public signing key is
// configured, lets it check on its own schedule, and keeps an update found in the background as
// `pending` (the rail's pill and the notch's beacon) instead of opening a window. Main thread only.
class Updates final : public QObject, public platform::UpdateUserDriverDelegate {
    Q_OBJECT
public:
    // Makes the framework's controller with this wrapper as its user-driver delegate; the controller
    // is owned by its parent (or by the wrapper when it has none).
    using MakeController = std::function<platform::UpdateController*(platform::UpdateUserDriverDelegate& delegate)>;

    // The app's wrapper: the build's (or the environment's) key and feed, the feed reader and its window.
    [[nodiscard]] static Updates& shared();
    // The window the shared wrapper's controller shows answers in; set by the shell before `start`.
    static void setWindow(platform::FeedUpdateController::ShowWindow show);

    Updates(std::function<bool()> hasKey, MakeController makeController);
    ~Updates() override;
    Updates(const Updates&) = delete;
    Updates& operator=(const Updates&) = delete;

    // The version of an update that is waiting; none when no update is pending.
    [[nodiscard]] const std::optional<QString>& pending() const { return m_pending; }
    // Sets the waiting version (the update layer's, and tests'); a change calls `onChange` and emits
    // `pendingChanged`.
    void setPending(const std::optional<QString>& version);
    // Called once after every change of `pending`; set by the shell.
    std::function<void()> onChange;

    // Creates the controller once, and only when a public signing key is configured.
    void start();
    // A signing key is configured (SKELBRUNE_UPDATE_KEY, else the build's).
    [[nodiscard]] static bool hasSigningKey();
    // Starts the controller when it can and asks it to look for updates now; its window shows the answer.
    void checkForUpdates();

    [[nodiscard]] bool startRequested() const { return m_startRequested; }
    [[nodiscard]] bool hasController() const { return m_controller != nullptr; }

    // The framework's questions.
    [[nodiscard]] bool supportsGentleScheduledUpdateReminders() override { return true; }
    [[nodiscard]] bool shouldHandleShowingScheduledUpdate(const platform::UpdateItem&, bool) override { return false; }
    void willHandleShowingUpdate(bool handleShowing, const platform::UpdateItem& item) override;
    void willFinishUpdateSession() override;

signals:
    // After every change of `pending`, after `onChange`.
    void pendingChanged();

private:

    std::function<bool()> m_hasKey;
    MakeController m_makeController;
    QPointer<platform::UpdateController> m_controller;
    std::optional<QString> m_pending;
    bool m_startRequested = false;
};
