#pragma once

#include <QString>

namespace platform {

// Folders named by the environment, one rule for every reader: a value that is empty or relative counts as
// unset (a relative one would depend on the working folder), as the XDG rules say for their variables.
namespace ConfigFolders {

// `${XDG_CONFIG_HOME}` when absolute, else "~/.config".
[[nodiscard]] QString configHome();

// `${XDG_STATE_HOME}` when absolute, else "~/.local/state".
[[nodiscard]] QString stateHome();

// `${XDG_DATA_HOME}` when absolute, else "~/.local/share".
[[nodiscard]] QString dataHome();

// Claude Code's folder: `${CLAUDE_CONFIG_DIR}` as given when absolute, else "~/.claude".
[[nodiscard]] QString claude();

// Codex's folder: `${CODEX_HOME}` as given when absolute, else "~/.codex".
[[nodiscard]] QString codex();

} // namespace ConfigFolders

} // namespace platform
