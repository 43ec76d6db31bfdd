#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

// A JSON object written as text in a test, or what a fake peer recorded.
inline QJsonObject jsonObject(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }
