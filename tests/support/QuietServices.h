#pragma once

#include "hub/HerdrClient.h"
#include "settings/SettingsServices.h"

// Hub services for tests that build the whole app: the outside-terminal scan finds nothing, so agents
// running on the machine (a developer's, or another test's real Claude Code) never show up in them.
namespace QuietServices {

inline QCoro::Task<Result<QList<HerdrAgent>>> noOutsideAgents() { co_return QList<HerdrAgent>{}; }

inline HerdrClient::Services make()
{
    HerdrClient::Services services;
    services.scanExternal = noOutsideAgents;
    return services;
}

// Settings services that ask nothing of the desktop: no capture, sound, shortcut, update or account.
inline SettingsServices settings()
{
    SettingsServices s = SettingsServices::live();
    s.capture = [](const QString&, const QJsonObject&) {};
    s.requestNotificationPermission = [] {};
    s.previewSound = [](AgentSounds::Kind) {};
    s.notificationService = [] { return true; };
    s.globalShortcut = [] { return false; };
    s.postShortcutChanged = [] {};
    s.program = [] { return QStringLiteral("/usr/bin/skelbrune"); };
    s.version = [] { return QString(); };
    s.updatesConfigured = [] { return false; };
    s.accountAvailable = [] { return false; };
    s.analyticsAvailable = [] { return true; };
    return s;
}

} // namespace QuietServices
