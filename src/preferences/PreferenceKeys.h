#pragma once

#include <QLatin1String>
#include <QString>

// Every key the app keeps in its preferences store, each with the value a reader takes while the key holds
// nothing. Readers and writers name an entry here rather than spelling a key or its default again, so the
// two never drift apart between the settings window, its defaults and the code that obeys them.
namespace PreferenceKeys {

// An on-off value and its default.
struct Flag {
    QLatin1String key;
    bool fallback;
};

// A value read as it is stored (a text reads empty while unset).
struct Value {
    QLatin1String key;
};

// One key per agent or conversation: the prefix followed by its id.
struct Family {
    QLatin1String prefix;

    [[nodiscard]] QString key(const QString& id) const { return prefix + id; }
};

// ---- The settings window's switches; SkelbruneSetting registers these defaults at launch ----
inline constexpr Flag openOnHover{QLatin1String("settings.openOnHover"), true};
inline constexpr Flag notchLights{QLatin1String("settings.notchLights"), true};
inline constexpr Flag doubleOptionOpens{QLatin1String("settings.doubleOptionOpens"), false};
inline constexpr Flag notifyNeedsYou{QLatin1String("settings.notifyNeedsYou"), true};
inline constexpr Flag notifyDone{QLatin1String("settings.notifyDone"), false};
inline constexpr Flag soundFinished{QLatin1String("settings.soundFinished"), true};
inline constexpr Flag soundNeedsYou{QLatin1String("settings.soundNeedsYou"), true};
inline constexpr Flag showInDock{QLatin1String("settings.showInDock"), true};

// ---- Switches stored only once the user turns something off ----
inline constexpr Flag analyticsOff{QLatin1String("settings.analyticsOff"), false};
inline constexpr Flag claudePermissionsOff{QLatin1String("settings.claudePermissionsOff"), false};

// ---- The app's own memory ----
inline constexpr Flag onboardingDone{QLatin1String("onboarding.done"), false};
// Connect to Herdr at launch (the user connected and did not disconnect since).
inline constexpr Flag herdrReconnect{QLatin1String("herdrReconnect"), false};
// The connection goes through the background session the app started.
inline constexpr Flag herdrManagedServer{QLatin1String("herdrManagedServer"), false};
inline constexpr Value herdrExecutable{QLatin1String("herdrExecutable")};
inline constexpr Value herdrSessionOverride{QLatin1String("herdrSessionOverride")};
inline constexpr Value analyticsInstallID{QLatin1String("analytics.installID")};
inline constexpr Value analyticsLastOpenDay{QLatin1String("analytics.lastOpenDay")};
// The mascot's outline, as MascotForms' raw value.
inline constexpr Value mascotForm{QLatin1String("mascot.form")};
// Unsent replies as stored by earlier versions, before they moved to their own file.
inline constexpr Value messageDrafts{QLatin1String("skelbrune.messageDrafts")};
// One-time migrations that have run.
inline constexpr Flag movedFromPreviousDomain{QLatin1String("skelbrune.movedFromPreviousDomain"), false};
inline constexpr Flag sharedPreferencesMigrated{QLatin1String("skelbrune.sharedPreferencesMigrated"), false};

// ---- Per agent or conversation ----
// The user's own title of an agent (an empty one too).
inline constexpr Family agentTitle{QLatin1String("agentTitle.")};
// The files picked for a Codex conversation's next message.
inline constexpr Family pickedFiles{QLatin1String("skelbrune.files.")};
// The conversation file the user linked to an agent.
inline constexpr Family transcriptLink{QLatin1String("transcriptLink.")};

} // namespace PreferenceKeys
