#pragma once

#include "platform/Result.h"

#include <QString>

namespace platform {

// Launch at login as an XDG autostart entry: "${XDG_CONFIG_HOME:-~/.config}/autostart/skelbrune.desktop".
// Main thread; worked out from the environment at every call.
namespace LaunchAtLogin {

[[nodiscard]] QString desktopFilePath();
// On while the entry exists and does not say "Hidden=true".
[[nodiscard]] bool isEnabled();
// The entry's text for `program` (an absolute path), quoted by the Desktop Entry rules.
[[nodiscard]] QString entryText(const QString& program);
// Writes the entry for `program` (on) or deletes it (off). Fails with the system's sentence.
Status setEnabled(bool on, const QString& program);

} // namespace LaunchAtLogin

} // namespace platform
