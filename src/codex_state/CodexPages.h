#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The paged list replies of the Codex app server ("data" and "nextCursor"), as the controls read them. Pure.
namespace CodexPages {

// The page's "data" objects; a missing value, or one that is not an array of objects, is an empty page.
[[nodiscard]] QList<QJsonObject> data(const QJsonObject& page);
// The page's "nextCursor" when it is a text.
[[nodiscard]] std::optional<QString> nextCursor(const QJsonObject& page);

} // namespace CodexPages
