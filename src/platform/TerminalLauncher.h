#pragma once

#include "platform/Result.h"

#include <QString>

// Opens the desktop's terminal: a new window that runs one script. Debian names the user's chosen
// terminal program "x-terminal-emulator"; it is looked up on PATH and started detached with "-e" and the script.
namespace TerminalLauncher {

// The terminal program's name.
inline constexpr const char* programName = "x-terminal-emulator";

// Starts the terminal running `script` (an executable file) and returns the terminal's process id.
// Fails with one sentence when there is no terminal program or it cannot be started. Does not wait.
Result<qint64> open(const QString& script);

} // namespace TerminalLauncher
