#pragma once

#include "platform/Result.h"

#include <QString>

// Opens the desktop's terminal: a new window that runs one script. Debian names the user's chosen
// terminal program "x-terminal-emulator"; it is looked up on PATH and started
// in a session of its own with "-e" and the script.
namespace TerminalLauncher {

// The terminal program's name.
inline constexpr const char* programName = "x-terminal-emulator";

// A new, empty, owner-only folder for one launch script. Several of Debian's x-terminal-emulator wrappers
// split the argument after "-e" at blanks, so its path holds only letters, digits and "/._-": inside
// $XDG_RUNTIME_DIR when that path is plain, else inside /tmp. Fails with one sentence.
Result<QString> scriptFolder();

// Starts the terminal running `script` (an executable file) and returns the terminal's process id.
// Fails with one sentence when there is no terminal program or it cannot be started. Does not wait.
Result<qint64> open(const QString& script);

} // namespace TerminalLauncher
