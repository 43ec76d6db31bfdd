#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// The one JSON writer for everything the app sends: compact, object keys in sorted order, so the same
// value always gives the same bytes.
namespace platform::JsonWriter {

[[nodiscard]] QByteArray write(const QJsonObject& object);
[[nodiscard]] QByteArray write(const QJsonArray& array);

// Any value, a bare string or number included, written compactly with sorted keys and every "/" escaped
// as "\/": the form in which JSON-RPC ids and results are compared byte for byte. Numbers as Qt writes
// them; a value that is not finite or is undefined cannot be written and gives nothing.
[[nodiscard]] std::optional<QByteArray> writeFragment(const QJsonValue& value);

// Any value, a bare string or number included, pretty-printed with sorted keys for showing to the user;
// nothing for a value that cannot be written.
[[nodiscard]] std::optional<QByteArray> writePretty(const QJsonValue& value);

// Reads one JSON value, a bare string or number included; nothing for anything else.
[[nodiscard]] std::optional<QJsonValue> readFragment(const QByteArray& bytes);

} // namespace platform::JsonWriter
