/*
 * Trims a view from both ends by a given test for blanks, returning a part of the caller's text
 * without copying it, so that text must outlive the result.
 */
#include "platform/TextBlanks.h"

namespace {

bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

template <typename Blank>
QStringView trimmedOf(QStringView text, Blank blank)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start))) {
        ++start;
    }
    // Text made only of blanks stops here with end equal to start, giving an empty view.
    while (end > start && blank(text.at(end - 1))) {
        --end;
    }
    return text.sliced(start, end - start);
}

} // namespace

QStringView TextBlanks::trimmed(QStringView text) { return trimmedOf(text, isBlank); }

QStringView TextBlanks::trimmedSpacesAndTabs(QStringView text)
{
    return trimmedOf(text, [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}
