#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How an agent's conversation is named: by a UUID, or by a ".jsonl" file named after one. Pure.
namespace ConversationReference {

// The canonical 8-4-4-4-12 form of a UUID, hexadecimal digits in either case.
[[nodiscard]] bool isUUID(QStringView text);

// The conversation key of a reference (a UUID, or a ".jsonl" path named by a UUID or
// "rollout-…<UUID>"): the UUID in lower case, else nothing.
[[nodiscard]] std::optional<QString> id(const std::optional<QString>& reference);

} // namespace ConversationReference
