#pragma once

#include <QString>

// Text that came from outside (terminal titles, paths, names, program output, sentences quoting them),
// prepared for showing as plain text: any program can write a terminal title, so such text must not be
// able to add markup, move the cursor, break the line it sits in or reorder what surrounds it.
// Views show the result with Qt::PlainText or QPainter::drawText, never as rich text.
namespace OutsideText {

// For one-line places: control characters and bidi formatting characters removed, every line break and
// tab shown as one space, and the whole isolated for bidirectional text (U+2068 ... U+2069).
[[nodiscard]] QString line(const QString& text);

// For several lines (output, messages): line breaks and tabs kept, "\r\n" and lone "\r" read as line
// breaks, other control and bidi formatting characters removed, each line isolated on its own.
[[nodiscard]] QString block(const QString& text);

// Control and bidi formatting characters removed, line breaks and tabs kept, nothing added: for text
// that is measured, compared or elided before it is shown.
[[nodiscard]] QString stripped(const QString& text);

} // namespace OutsideText
