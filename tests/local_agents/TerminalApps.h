#pragma once

#include <QString>

// Where the terminal programs that outside agents run in live on a Mac, as a process list shows them.
namespace TerminalApps {

inline const QString ghosttyApp = "/Applications/Ghostty.app/Contents/MacOS/ghostty";
inline const QString terminalApp = "/System/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal";

} // namespace TerminalApps
