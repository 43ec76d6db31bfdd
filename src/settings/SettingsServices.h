#pragma once

#include "platform/Result.h"
#include "services/AgentSounds.h"

#include <QJsonObject>
#include <QString>

#include <functional>

class Account;

// What the settings window and card reach beyond the preferences: the app's shared services by
// default (`live`); tests replace single entries.
struct SettingsServices {
    std::function<void(const QString& event, const QJsonObject& properties)> capture;
    std::function<void()> requestNotificationPermission;
    std::function<void(AgentSounds::Kind kind)> previewSound;
    // A desktop notification service runs.
    std::function<bool()> notificationService;
    // The desktop lets Skelbrune watch keys everywhere.
    std::function<bool()> globalShortcut;
    std::function<void()> postShortcutChanged;
    // The running program's absolute path, for the autostart entry.
    std::function<QString()> program;
    std::function<Account&()> account;
    std::function<bool()> accountAvailable;
    std::function<bool()> analyticsAvailable;
    // The application's version, empty in development builds, and the build number.
    std::function<QString()> version;
    QString buildNumber;
    std::function<bool()> updatesConfigured;
    std::function<void()> checkForUpdates;
    std::function<bool()> claudePermissionsInstalled;
    std::function<Status(bool on)> setClaudePermissions;
    // The feedback page; empty when this build has none.
    QString feedbackURL;

    [[nodiscard]] static SettingsServices live();
};
