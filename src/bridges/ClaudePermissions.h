#pragma once

#include "platform/Result.h"
#include "services/EventSink.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Claude Code's permission hook: the entry in its settings.json that runs "skelbrune --permission-hook",
// the permission socket's path, and the hook client itself.
namespace ClaudePermissions {

// ---- Settings file (main thread) ----

// CLAUDE_CONFIG_DIR when it is an absolute path, else ~/.claude, plus "settings.json". Worked out at every use.
[[nodiscard]] QString settingsPath();
// The settings object; an empty one when there is no file; nothing when the file cannot be read, does
// not parse or is not an object.
[[nodiscard]] std::optional<QJsonObject> readSettings();
// The shell command that runs `executable` in hook mode, or exits 0 when it is gone.
[[nodiscard]] QString hookCommand(const QString& executable);
// The command for the running executable (its absolute path, from /proc/self/exe); fails with a
// sentence when it cannot be found.
[[nodiscard]] Result<QString> hookCommand();
// Whether `hook` (one element of an entry's "hooks") is a command of exactly our shape.
[[nodiscard]] bool isOurHook(const QJsonValue& hook);
// Whether one "PermissionRequest" entry holds a hook of ours.
[[nodiscard]] bool isOurs(const QJsonObject& entry);

// The settings hold an entry of ours.
[[nodiscard]] bool isInstalled();
// The settings with our hooks taken out and, when `command` is given, our entry for it added. Pure.
[[nodiscard]] QJsonObject withHook(QJsonObject settings, const std::optional<QString>& command);
// Adds our entry (replacing any older one) or takes our hooks out, keeping everything else of the file.
// Fails with a sentence and changes nothing when the file cannot be read or written.
Status setInstalled(bool on);
// The user's switch: setInstalled, then the "setting_changed" event in `events` and
// "settings.claudePermissionsOff".
Status setEnabled(bool on, EventSink& events);
// At launch: makes sure the current entry is there unless the user turned it off. Never fails.
void installAtLaunch();

// ---- Permission socket ----

// SKELBRUNE_PERMISSION_SOCKET as given, else "permissions.sock" ("permissions-<pid>.sock" when
// `fixture`) in Skelbrune's data folder, which is created owner-only when missing.
[[nodiscard]] QString socketPath(bool fixture);
// Longest socket path in bytes.
inline constexpr qsizetype maxSocketPathBytes = 103;

// ---- Hook client ----

// Connects the Unix stream socket `fd` to `path` without waiting on a full queue; false for a path over the
// limit or a failed connect.
[[nodiscard]] bool connect(int fd, const QByteArray& path);
// The whole hook mode: stdin to the running copy, its decision line to stdout. Runs before any Qt
// application object exists and never writes to stderr. Always returns 0, the process's exit status.
int runHook();

} // namespace ClaudePermissions
