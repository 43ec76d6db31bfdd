#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

class QSettings;

// Whether QSettings read a preferences file exactly as it is written. It reads a damaged INI file leniently
// and reports nothing: a line without "=" is skipped, and a cut "@Variant(" value becomes an empty map or a
// text, which the next write would store for good.
namespace PreferencesFileCheck {

struct Finding {
    bool damaged = false;
    // The keys whose values read back as the file holds them, with those values.
    QVariantMap soundValues;
    // The keys read from a damaged line.
    QStringList damagedKeys;
};

// Checks `bytes`, the whole file, against `settings`, which has just read the same file.
[[nodiscard]] Finding check(const QByteArray& bytes, const QSettings& settings);

} // namespace PreferencesFileCheck
