/*
 * Turns the raw texts of a form into typed JSON, checking each against its field's schema.
 * values() walks the schema's properties and hands each answered one to value(), which picks a
 * converter by the field's type. The first failure ends the walk and is returned in place of the
 * content, so a partly converted form never gets out. The small readers at the top return nothing
 * when the JSON has another shape than the one asked for, and the converters build on that.
 */
#include "cards/CodexForm.h"

#include "model/HerdrProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>

namespace CodexForm {

namespace {

Failure fail(const QString& message) { return HerdrProtocol::failure(message); }

// All or nothing: one entry that is not text makes the whole list unreadable. An empty array is
// still a list, so an empty `enum` allows no answer, while a missing one sets no restriction.
std::optional<QStringList> texts(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList result;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isString()) {
            return std::nullopt;
        }
        result.append(entry.toString());
    }
    return result;
}

std::optional<QList<QJsonObject>> objects(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QList<QJsonObject> result;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isObject()) {
            return std::nullopt;
        }
        result.append(entry.toObject());
    }
    return result;
}

// Reads a limit such as `minLength`: 3.0 gives 3, while 2.5 or a text gives nothing and counts as
// no limit.
std::optional<qint64> whole(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number)) {
        return std::nullopt;
    }
    return qint64(number);
}

bool regionalIndicator(const QString& cluster)
{
    // Counted in code points because each indicator takes two UTF-16 units, so the cluster's
    // size() would be 2.
    const QList<uint> points = cluster.toUcs4();
    return points.size() == 1 && points.front() >= 0x1F1E6 && points.front() <= 0x1F1FF;
}

// User-perceived characters. Qt's grapheme rules here split a flag (a pair of regional indicators) in
// two; such pairs are joined again.
qsizetype characters(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype start = 0;
    bool openFlag = false;
    // toNextBoundary() returns -1 past the end, which stops the loop; an empty text counts 0.
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const bool indicator = regionalIndicator(text.mid(start, end - start));
        // An indicator is counted when it opens a flag and skipped when it closes one. Three in a
        // row count as 2: the first adds one and opens, the second closes, the third adds one and
        // opens again.
        if (indicator && openFlag) {
            openFlag = false;
        } else {
            ++count;
            openFlag = indicator;
        }
        start = end;
    }
    return count;
}

// The standard library's reading of a whole floating-point literal in the C locale, whatever locale
// the app runs in; nothing for anything else or a value that is not finite.
std::optional<double> number(const QString& text)
{
    // Made once, on the first call, and reused by later ones.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    // strtod skips leading white space, so " 5" would otherwise pass as a whole literal.
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front()))) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, c);
    // Parsing has to reach the last byte, which rejects "12abc" and "5 ". "inf", "nan" and an
    // overflowing "1e999" do parse, so the finite check is what turns them away.
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The length is checked first, in user-perceived characters, then the choices. A field with both
// `enum` and `oneOf` has to satisfy both.
Result<QJsonValue> stringValue(const QString& key, const QJsonObject& field, const QString& raw)
{
    const qsizetype count = characters(raw);
    const qint64 minimum = whole(field.value(QStringLiteral("minLength"))).value_or(0);
    const std::optional<qint64> maximum = whole(field.value(QStringLiteral("maxLength")));
    if (count < minimum || (maximum && count > *maximum)) {
        return fail(QStringLiteral("Check the length of %1.").arg(key));
    }
    const QString choose = QStringLiteral("Choose an option for %1.").arg(key);
    if (const auto allowed = texts(field.value(QStringLiteral("enum"))); allowed && !allowed->contains(raw)) {
        return fail(choose);
    }
    if (const auto options = objects(field.value(QStringLiteral("oneOf")))) {
        const bool found = std::any_of(options->begin(), options->end(), [&raw](const QJsonObject& option) {
            const QJsonValue constant = option.value(QStringLiteral("const"));
            return constant.isString() && constant.toString() == raw;
        });
        if (!found) {
            return fail(choose);
        }
    }
    return QJsonValue(raw);
}

Result<QJsonValue> numberValue(const QString& key, const QJsonObject& field, const QString& raw, bool integer)
{
    const Failure invalid = fail(QStringLiteral("Enter a valid number for %1.").arg(key));
    const std::optional<double> value = number(raw);
    if (!value) {
        return invalid;
    }
    const QJsonValue minimum = field.value(QStringLiteral("minimum"));
    const QJsonValue maximum = field.value(QStringLiteral("maximum"));
    // Both bounds are inclusive: with a minimum of 1, "1" passes and "0.5" fails. An integer field
    // looks at the value and not the spelling, so "4.0" passes and "4.5" does not.
    if ((minimum.isDouble() && *value < minimum.toDouble()) || (maximum.isDouble() && *value > maximum.toDouble()) ||
        (integer && *value != std::round(*value))) {
        return invalid;
    }
    return QJsonValue(*value);
}

// The raw answer of a multiple choice is itself JSON, such as ["a","b"], and has to be an array of
// texts. An empty array is valid up to here; `minItems` decides whether it may stand.
Result<QJsonValue> arrayValue(const QString& key, const QJsonObject& field, const QString& raw)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw.toUtf8(), &error);
    const std::optional<QStringList> chosen =
        error.error == QJsonParseError::NoError && document.isArray() ? texts(document.array()) : std::nullopt;
    if (!chosen) {
        return fail(QStringLiteral("Enter a JSON list of choices for %1.").arg(key));
    }
    const Failure invalid = fail(QStringLiteral("Choose valid options for %1.").arg(key));
    const QJsonObject items = field.value(QStringLiteral("items")).toObject();
    // The allowed choices come from `enum` in `items`, or failing that from the `const` texts of
    // its `anyOf`. An `anyOf` entry without a text `const` adds nothing that could be chosen.
    std::optional<QStringList> allowed = texts(items.value(QStringLiteral("enum")));
    if (!allowed) {
        if (const auto options = objects(items.value(QStringLiteral("anyOf")))) {
            allowed = QStringList();
            for (const QJsonObject& option : *options) {
                if (option.value(QStringLiteral("const")).isString()) {
                    allowed->append(option.value(QStringLiteral("const")).toString());
                }
            }
        }
    }
    // Without a list of allowed choices nothing can be checked, so the answer is refused rather
    // than passed on.
    if (!allowed) {
        return invalid;
    }
    const qsizetype count = chosen->size();
    const std::optional<qint64> minimum = whole(field.value(QStringLiteral("minItems")));
    const std::optional<qint64> maximum = whole(field.value(QStringLiteral("maxItems")));
    const bool allKnown = std::all_of(chosen->begin(), chosen->end(), [&allowed](const QString& text) { return allowed->contains(text); });
    // Duplicates show up as a set smaller than the list: ["a","a"] has a count of 2 but a set of
    // 1, and is refused.
    if (!allKnown || QSet<QString>(chosen->begin(), chosen->end()).size() != count || (minimum && count < *minimum) ||
        (maximum && count > *maximum)) {
        return invalid;
    }
    return QJsonValue(QJsonArray::fromStringList(*chosen));
}

Result<QJsonValue> value(const QString& key, const QJsonObject& field, const QString& raw)
{
    const QJsonValue type = field.value(QStringLiteral("type"));
    // A `type` that is not a text leaves the kind empty, so it matches no branch and ends at the
    // unsupported failure.
    const QString kind = type.isString() ? type.toString() : QString();
    if (kind == QLatin1String("string")) {
        return stringValue(key, field, raw);
    }
    if (kind == QLatin1String("boolean")) {
        // The match is exact: "True" or "1" is refused, not converted.
        if (raw == QLatin1String("true") || raw == QLatin1String("false")) {
            return QJsonValue(raw == QLatin1String("true"));
        }
        return fail(QStringLiteral("Choose Yes or No for %1.").arg(key));
    }
    if (kind == QLatin1String("number") || kind == QLatin1String("integer")) {
        return numberValue(key, field, raw, kind == QLatin1String("integer"));
    }
    if (kind == QLatin1String("array")) {
        return arrayValue(key, field, raw);
    }
    return fail(QStringLiteral("Unsupported field type for %1; nothing was submitted.").arg(key));
}

} // namespace

Result<QJsonObject> values(const QJsonObject& schema, const QHash<QString, QString>& answers)
{
    const QStringList required = texts(schema.value(QStringLiteral("required"))).value_or(QStringList());
    const QJsonValue properties = schema.value(QStringLiteral("properties"));
    const QJsonObject fields = properties.toObject();
    // One property that is not an object makes the whole form unreadable, and so does a missing
    // `properties`. An empty `properties` object is readable and gives an empty content object.
    const bool readable = properties.isObject() &&
                          std::all_of(fields.begin(), fields.end(), [](const auto& field) { return field.isObject(); });
    if (!readable) {
        return fail(QStringLiteral("This form has no supported fields."));
    }
    QJsonObject content;
    // QJsonObject walks its keys in ascending order: the order the form shows them in.
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        const QString key = field.key();
        const QString raw = answers.value(key);
        // A key with no answer reads as an empty text, so the two are treated alike. An optional
        // empty field is left out of the content instead of being sent as "", and its length
        // limits are not applied.
        if (raw.isEmpty()) {
            if (required.contains(key)) {
                return fail(QStringLiteral("Complete %1.").arg(key));
            }
            continue;
        }
        Result<QJsonValue> converted = value(key, field.value().toObject(), raw);
        if (!converted) {
            return converted.failure();
        }
        content.insert(key, converted.value());
    }
    return content;
}

} // namespace CodexForm
