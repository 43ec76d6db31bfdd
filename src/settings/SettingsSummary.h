#pragma once

#include "model/AgentProvider.h"
#include "model/ConnectionState.h"
#include "model/ProviderUsage.h"

#include <QList>
#include <QString>

#include <map>

class PreferencesStore;

// The settings card's four summaries and its version text, worked out afresh at every drawing.
namespace SettingsSummary {

// "2.3 (41)" ("1" for a missing build); "Development build" without a version.
[[nodiscard]] QString version(const QString& version, const QString& build);
// The first provider that needs sign-in ("Codex needs sign-in"), else the signed-in ones ("Codex · Claude"),
// else "Checking…".
[[nodiscard]] QString accounts(const std::map<AgentProvider, ConnectionState>& connections);
// "Codex 62% · Claude 40%" from each provider's headline window; "Not reported" when none has one.
[[nodiscard]] QString usage(const QList<ProviderUsage>& rows);
// "Hover"/"Click", "Lights", "Sounds on"/"Silent".
[[nodiscard]] QString look(const PreferencesStore& store);
// "Needs you", "Done", both, or "Off".
[[nodiscard]] QString notifications(const PreferencesStore& store);

} // namespace SettingsSummary
