#pragma once

#include "platform/Result.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

// Checks a connected app's form answers against its schema and converts them to the values sent back.
namespace CodexForm {

// The content object for `answers` (texts by field key), or the one sentence naming the first field,
// in ascending key order, that fails. Pure.
[[nodiscard]] Result<QJsonObject> values(const QJsonObject& schema, const QHash<QString, QString>& answers);

} // namespace CodexForm
