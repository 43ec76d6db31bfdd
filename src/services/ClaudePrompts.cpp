/*
 * Forwards the switch to ClaudePermissions, handing it the Analytics sink for its events.
 */
#include "services/ClaudePrompts.h"

#include "bridges/ClaudePermissions.h"
#include "services/Analytics.h"

namespace ClaudePrompts {

bool isOn() { return ClaudePermissions::isInstalled(); }

Status set(bool on) { return ClaudePermissions::setEnabled(on, Analytics::sink()); }

} // namespace ClaudePrompts
