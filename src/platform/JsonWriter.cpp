#include "platform/JsonWriter.h"

#include <QJsonDocument>

namespace platform::JsonWriter {

// QJsonObject keeps its keys sorted, so the compact form is already stable.
QByteArray write(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray write(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

} // namespace platform::JsonWriter
