#pragma once

#include "model/HerdrAgent.h"

#include <QString>

#include <optional>

// The titles the user gives agents, kept under "agentTitle.<id>". The hub stamps them onto the rows it
// hands out, so a row's displayTitle reads no preference. Main thread.
namespace AgentTitles {

// The stored title of agent `agentID` (an empty one too), else nothing.
[[nodiscard]] std::optional<QString> stored(const QString& agentID);
// What `agent` is shown under, read afresh: its stored title, else its own. For rows the hub holds
// before stamping them.
[[nodiscard]] QString shown(const HerdrAgent& agent);
// Stores `title` for agent `agentID`; a blank title removes the stored one.
void store(const QString& agentID, const QString& title);

} // namespace AgentTitles
