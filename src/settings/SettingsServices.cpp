/*
 * Binds the settings' service entries to the app's shared objects. The function entries capture
 * nothing and look up their target only when called, so making the table does not itself reach for
 * the account, alerts or updates. The build number and feedback page are the exception: they are
 * copied as strings while the table is filled.
 */
#include "settings/SettingsServices.h"

#include "BuildConfig.h"
#include "platform/NotificationCenter.h"
#include "services/Account.h"
#include "services/AgentAlerts.h"
#include "services/Analytics.h"
#include "services/ClaudePrompts.h"
#include "services/DoubleOptionShortcut.h"
#include "services/Updates.h"

#include <QCoreApplication>

SettingsServices SettingsServices::live()
{
    SettingsServices services;
    services.capture = [](const QString& event, const QJsonObject& properties) { Analytics::capture(event, properties); };
    services.requestNotificationPermission = [] { AgentAlerts::shared().requestAuthorization(); };
    services.previewSound = [](AgentSounds::Kind kind) { AgentSounds::shared().play(kind, true); };
    services.notificationService = [] { return AgentAlerts::notificationServiceRuns(); };
    services.globalShortcut = [] { return DoubleOptionShortcut::globalWatchAvailable(); };
    services.postShortcutChanged = [] { platform::NotificationCenter::shared().postShortcutChanged(); };
    services.program = [] { return QCoreApplication::applicationFilePath(); };
    // The return type is written out because the lambda would otherwise deduce a plain Account,
    // not a reference to the shared one.
    services.account = []() -> Account& { return Account::shared(); };
    services.accountAvailable = [] { return Account::isConfigured(); };
    services.analyticsAvailable = [] { return !Analytics::projectKey().isEmpty(); };
    // Read at each call, so a version set on the application after this table was made still
    // shows.
    services.version = [] { return QCoreApplication::applicationVersion(); };
    services.buildNumber = QString::fromUtf8(BuildConfig::buildNumber);
    services.updatesConfigured = [] { return Updates::hasSigningKey(); };
    services.checkForUpdates = [] { Updates::shared().checkForUpdates(); };
    services.claudePermissionsInstalled = [] { return ClaudePrompts::isOn(); };
    // The Status is handed on, so the caller can tell whether the change took effect.
    services.setClaudePermissions = [](bool on) { return ClaudePrompts::set(on); };
    services.feedbackURL = QString::fromUtf8(BuildConfig::feedbackURL);
    return services;
}
