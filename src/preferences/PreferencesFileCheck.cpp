#include "preferences/PreferencesFileCheck.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <optional>

namespace PreferencesFileCheck {

namespace {

struct Lines {
    QSet<QString> values;  // of the assignment lines, as written
    bool allRead = true;  // false when a line is neither blank, a comment, a section nor an assignment
};

Lines lines(const QString& text)
{
    Lines found;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // Only ";" starts a comment for QSettings; a "#" line fails its next write.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('['))) {
            found.allRead = found.allRead && trimmed.contains(QLatin1Char(']'));
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0) {
            found.allRead = false;
            continue;
        }
        found.values.insert(trimmed.sliced(equals + 1).trimmed());
    }
    return found;
}

// A value QSettings writes in its "@" notation; such a value read from a cut line still looks valid.
bool encodedWithAt(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::QString) {
        return value.toString().startsWith(QLatin1Char('@'));
    }
    return type != QMetaType::QStringList;
}

// How QSettings writes each of `values`, in order; nothing when that cannot be worked out.
std::optional<QStringList> encoded(const QVariantList& values)
{
    if (values.isEmpty()) {
        return QStringList();
    }
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/skelbrune-preferences-XXXXXX.ini"));
    if (!file.open()) {
        return std::nullopt;
    }
    {
        QSettings out(file.fileName(), QSettings::IniFormat);
        for (qsizetype i = 0; i < values.size(); ++i) {
            out.setValue(QStringLiteral("v%1").arg(i), values.at(i));
        }
        out.sync();
        if (out.status() != QSettings::NoError) {
            return std::nullopt;
        }
    }
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QStringList texts(values.size());
    for (const QString& line : QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        bool number = false;
        const qsizetype index = line.startsWith(QLatin1Char('v')) && equals > 1 ? line.sliced(1, equals - 1).toLongLong(&number) : -1;
        if (number && index >= 0 && index < texts.size()) {
            texts[index] = line.sliced(equals + 1).trimmed();
        }
    }
    return texts;
}

} // namespace

Finding check(const QByteArray& bytes, const QSettings& settings)
{
    Finding finding;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    const Lines written = lines(text);
    finding.damaged = decoder.hasError() || !written.allRead || settings.status() != QSettings::NoError;

    QStringList checkedKeys;
    QVariantList checkedValues;
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        if (encodedWithAt(value)) {
            checkedKeys << key;
            checkedValues << value;
        } else {
            finding.soundValues.insert(key, value);
        }
    }
    const std::optional<QStringList> texts = encoded(checkedValues);
    for (qsizetype i = 0; i < checkedKeys.size(); ++i) {
        // A value that QSettings would write differently was not read as written.
        if (texts && written.values.contains(texts->at(i))) {
            finding.soundValues.insert(checkedKeys.at(i), checkedValues.at(i));
        } else {
            finding.damagedKeys << checkedKeys.at(i);
            finding.damaged = true;
        }
    }
    return finding;
}

} // namespace PreferencesFileCheck
