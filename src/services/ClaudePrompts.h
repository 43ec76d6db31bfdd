#pragma once

#include "platform/Result.h"

// The user's switch for Claude Code's permission prompts, as the settings window and the tour offer it:
// the hook entry in Claude Code's settings.json and the choice kept in the preferences. Main thread; each
// call reads or writes the file before it returns.
namespace ClaudePrompts {

// Claude Code's settings hold the hook.
[[nodiscard]] bool isOn();
// Installs or removes the hook, then records the choice and the "setting_changed" event in Analytics.
// Fails with a sentence and changes nothing when the settings cannot be read or written.
Status set(bool on);

} // namespace ClaudePrompts
