#pragma once

#include "model/AgentCommand.h"

#include <QHash>
#include <QList>
#include <QString>

// The built-in slash-command tables, keyed by agent-program id. Built once on first use and never changed;
// safe to read from any thread.
namespace AgentCommandCatalog {

// All seventeen tables: Claude Code, Codex and the researched ones. Rows in table order, source builtIn.
[[nodiscard]] const QHash<QString, QList<AgentCommand>>& builtIns();

// The fifteen tables of further agent programs, merged into builtIns.
[[nodiscard]] const QHash<QString, QList<AgentCommand>>& researched();

} // namespace AgentCommandCatalog
