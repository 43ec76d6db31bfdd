#pragma once

#include <QString>

// The terminal an outside agent's tab or pane lives in, when the app can type into it.
enum class TerminalHost { terminal, ghostty, tmux };

// "Terminal", "Ghostty" or "tmux": the name used inside every sentence.
[[nodiscard]] QString terminalHostName(TerminalHost host);
