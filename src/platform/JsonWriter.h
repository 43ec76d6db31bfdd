#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

// The one JSON writer for everything the app sends: compact, object keys in sorted order, so the same
// value always gives the same bytes.
namespace platform::JsonWriter {

[[nodiscard]] QByteArray write(const QJsonObject& object);
[[nodiscard]] QByteArray write(const QJsonArray& array);

} // namespace platform::JsonWriter
