#pragma once

#include <QList>
#include <QString>

class QFontMetricsF;

// Where a command shown in a narrow place goes on to its next line. Qt breaks after a hyphen, so
// "-DCMAKE_BUILD_TYPE=Release" would end a line with a lone "-", an argument of its own in what the user
// approves. In a command only a blank breaks a line: a token that does not fit what is left of one starts
// the next, and a token longer than a whole line breaks anywhere in it but right after its leading hyphens.
// Only how the text is shown changes: what is copied, sent or allowed is the command as it came.
namespace CommandBreaks {

// The offsets in `line` (one line, no line feed) at which its shown lines start after the first, for lines
// `width` wide in the font of `metrics`.
[[nodiscard]] QList<qsizetype> starts(const QString& line, const QFontMetricsF& metrics, double width);
// `line` cut into the lines it shows as, each with the blanks it ends on.
[[nodiscard]] QStringList lines(const QString& line, const QFontMetricsF& metrics, double width);

} // namespace CommandBreaks
