/*
 * Reads a terminal row around its frame and prompt mark. held joins the steps: it blanks the
 * box-drawing characters, trims with words and drops one mark with afterMark. The last two return
 * views, so the text passed in must outlive their results.
 */
#include "model/PromptMark.h"

namespace PromptMark {

bool isMark(QChar c) { return c == QChar(0x276F) || c == QChar(0x203A) || c == QLatin1Char('>'); }

bool isBoxDrawing(QChar c) { return c.unicode() >= 0x2500 && c.unicode() <= 0x257F; }

namespace {

bool isEdge(QChar c) { return c.isSpace() || isBoxDrawing(c); }

} // namespace

QStringView words(QStringView row)
{
    qsizetype from = 0;
    qsizetype to = row.size();
    while (from < to && isEdge(row[from])) {
        ++from;
    }
    while (to > from && isEdge(row[to - 1])) {
        --to;
    }
    return row.mid(from, to - from);
}

std::optional<QStringView> afterMark(QStringView words)
{
    if (words.isEmpty() || !isMark(words.front()) || (words.size() > 1 && !words[1].isSpace())) {
        return std::nullopt;
    }
    qsizetype from = 1;
    while (from < words.size() && words[from].isSpace()) {
        ++from;
    }
    return words.mid(from);
}

QString held(QStringView row)
{
    QString line = row.toString();
    for (QChar& c : line) {
        if (isBoxDrawing(c)) {
            c = QLatin1Char(' ');
        }
    }
    // For "│ > hi │" this gives "> hi", and afterMark then leaves "hi".
    const QStringView shown = words(line);
    return afterMark(shown).value_or(shown).toString();
}

} // namespace PromptMark
