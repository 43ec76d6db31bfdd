/*
 * Turns JSON values into bytes and back by two routes. Whole documents and pretty text go through
 * QJsonDocument, while writeFragment walks the value itself with append, which calls itself for
 * arrays and objects and adds to one shared buffer. Only that second route escapes "/" and rejects
 * a number that is not finite at any depth. QJsonDocument handles only arrays and objects, so
 * writePretty and readFragment put a bare value inside a one-element array.
 */
#include "platform/JsonWriter.h"

#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace platform::JsonWriter {

// QJsonObject keeps its keys sorted, so the compact form is already stable.
QByteArray write(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray write(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

namespace {

// Works on UTF-8 bytes: those of a character beyond ASCII are all 0x80 or above, so they match no
// escape and are copied unchanged.
void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += QByteArray::number(byte, 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

bool appendNumber(QByteArray& out, double number)
{
    if (!std::isfinite(number)) {
        return false;
    }
    // Whole numbers that a double holds exactly are written without a fraction, as Qt does.
    constexpr double exact = 9007199254740992.0;  // 2^53
    // 3.0 is written as 3, while 0.5 takes the shortest form that reads back as the same double.
    // The bound also keeps the cast within qint64.
    if (number == std::floor(number) && std::abs(number) <= exact) {
        out += QByteArray::number(static_cast<qint64>(number));
    } else {
        out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return true;
}

// On false, `out` may already hold part of the value, such as an opening bracket, so the caller
// must discard it.
bool append(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        out += "null";
        return true;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QJsonValue::Double:
        return appendNumber(out, value.toDouble());
    case QJsonValue::String:
        appendString(out, value.toString());
        return true;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& element : value.toArray()) {
            if (!first) {
                out += ',';
            }
            first = false;
            if (!append(out, element)) {
                return false;
            }
        }
        out += ']';
        return true;
    }
    case QJsonValue::Object: {
        out += '{';
        const QJsonObject object = value.toObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendString(out, it.key());
            out += ':';
            if (!append(out, it.value())) {
                return false;
            }
        }
        out += '}';
        return true;
    }
    case QJsonValue::Undefined:
        break;
    }
    return false;
}

} // namespace

std::optional<QByteArray> writeFragment(const QJsonValue& value)
{
    QByteArray out;
    if (!append(out, value)) {
        return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> writePretty(const QJsonValue& value)
{
    // Checks the outermost value only; inside an array or object, Qt writes a number that is not
    // finite as null.
    if (value.isUndefined() || (value.isDouble() && !std::isfinite(value.toDouble()))) {
        return std::nullopt;
    }
    if (value.isObject() || value.isArray()) {
        const QJsonDocument document = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
        QByteArray text = document.toJson(QJsonDocument::Indented);
        // Qt ends indented text with a line feed, which is dropped here so that documents and bare
        // values end alike.
        text.chop(text.endsWith('\n') ? 1 : 0);
        return text;
    }
    // Qt writes only documents; a one-element array carries a bare value.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Strips the two brackets: ["a"] is 5 bytes, and the 3 from index 1 are "a" with its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> readFragment(const QByteArray& bytes)
{
    // Qt reads only documents; a one-element array carries any value.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &error);
    // The size check rejects what the added brackets would make valid: empty input becomes [] with
    // no element, and 1,2 becomes [1,2] with two.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        return std::nullopt;
    }
    return document.array().first();
}

} // namespace platform::JsonWriter
