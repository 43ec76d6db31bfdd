#pragma once

#include <QString>

#include <optional>

// Agents found outside Herdr. More of this namespace arrives with local discovery.
namespace ExternalAgents {

// The conversation key of a reference (a UUID, or a ".jsonl" path named by a UUID or
// "rollout-…<UUID>"): the UUID in lower case, else nothing.
[[nodiscard]] std::optional<QString> conversationID(const std::optional<QString>& reference);

} // namespace ExternalAgents
