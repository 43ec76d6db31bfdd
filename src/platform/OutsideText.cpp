#include "platform/OutsideText.h"

#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QTextOption>

namespace {

constexpr char16_t leftToRightIsolate = 0x2066;
constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

// C0 and C1 controls, DEL, and the explicit embeddings, overrides and isolates: an outside string may not
// open or close a direction run around our own text.
bool removed(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x0b || c == 0x0c || c == 0x85;
}

// Whether the text holds a character that runs right to left (or a number that follows such text): only then
// can it reorder what surrounds it. Left-to-right text gets no isolates, so that the marks never reach a
// fallback font whose taller line would make the app's own lines grow on machines that have one.
bool runsRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x0590) {
            continue;  // Latin, Greek, Cyrillic and the rest below Hebrew hold no right-to-left letter
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
            return true;
        default:
            break;
        }
    }
    return false;
}

QString isolated(const QString& text, char16_t isolate = firstStrongIsolate)
{
    if (!runsRightToLeft(text)) {
        return text;
    }
    return QChar(isolate) + text + QChar(popDirectionalIsolate);
}

// One pass: breaks become `breakAs` ("\r\n" counts once), tabs `tabAs`, other removed characters vanish.
QString clean(const QString& text, QChar breakAs, QChar tabAs)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isBreak(c)) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
            }
            out.append(breakAs);
        } else if (c == u'\t') {
            out.append(tabAs);
        } else if (!removed(c)) {
            out.append(QChar(c));
        }
    }
    return out;
}

} // namespace

namespace OutsideText {

QString line(const QString& text)
{
    return isolated(clean(text, QLatin1Char(' '), QLatin1Char(' ')));
}

QString block(const QString& text)
{
    QStringList lines = clean(text, QLatin1Char('\n'), QLatin1Char('\t')).split(QLatin1Char('\n'));
    for (QString& each : lines) {
        each = isolated(each);
    }
    return lines.join(QLatin1Char('\n'));
}

QString rows(const QString& text)
{
    QStringList lines = clean(text, QLatin1Char('\n'), QLatin1Char('\t')).split(QLatin1Char('\n'));
    for (QString& each : lines) {
        each = isolated(each, leftToRightIsolate);
    }
    return lines.join(QLatin1Char('\n'));
}

QString stripped(const QString& text)
{
    return clean(text, QLatin1Char('\n'), QLatin1Char('\t'));
}

} // namespace OutsideText

namespace OutsideText {

QString selectableLine(const QString& text) { return clean(text, QLatin1Char(' '), QLatin1Char(' ')); }

QString selectableBlock(const QString& text) { return stripped(text); }

void holdLeftToRight(QTextDocument& document)
{
    QTextOption option = document.defaultTextOption();
    if (option.textDirection() != Qt::LeftToRight) {
        option.setTextDirection(Qt::LeftToRight);
        document.setDefaultTextOption(option);
    }
}

void holdLeftToRight(QLabel& label)
{
    // A selectable or rich label lays its text out in a document of its own; a plain one draws with the
    // widget's direction, which is already fixed.
    for (QTextDocument* document : label.findChildren<QTextDocument*>()) {
        holdLeftToRight(*document);
    }
}

namespace {

// Where to cut so that the first `limit` characters are kept whole.
qsizetype cutAfter(const QString& text, qsizetype limit)
{
    qsizetype cut = limit;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return cut;
}

// "12 KB" or "1.5 MB": the UTF-8 size of what was left out.
QString sizeOf(QStringView rest)
{
    // Counted rather than converted: what was left out can be megabytes. A lone surrogate converts to
    // the three bytes of U+FFFD.
    qint64 bytes = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char16_t c = rest[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < rest.size() && rest[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes >= 1024 * 1024 ? QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB")
                                : QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

} // namespace

QString capped(const QString& text, qsizetype limit)
{
    if (text.size() <= limit) {
        return text;
    }
    const qsizetype cut = cutAfter(text, limit);
    return text.left(cut) + QStringLiteral("\n… (") + sizeOf(QStringView(text).mid(cut)) + QStringLiteral(" more)");
}

QString shortened(const QString& text, qsizetype limit)
{
    if (text.size() <= limit) {
        return text;
    }
    return text.left(cutAfter(text, limit)) + QChar(0x2026);
}

Tail tail(const QString& text, qsizetype limit)
{
    if (text.size() <= limit) {
        return {text, {}};
    }
    qsizetype start = text.size() - limit;
    if (text.at(start).isLowSurrogate()) {
        ++start;
    }
    // Whole lines: from just after the first line break inside the kept part.
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), start - 1);
    if (lineBreak >= 0 && lineBreak + 1 < text.size()) {
        start = lineBreak + 1;
    }
    return {text.mid(start), QStringLiteral("… (") + sizeOf(QStringView(text).left(start)) + QStringLiteral(" earlier)")};
}

QString buttonText(const QString& text) { return ampersandsShown(selectableLine(text)); }

QString ampersandsShown(const QString& shown)
{
    QString out = shown;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace OutsideText
