#pragma once

#include <QString>

class QLabel;
class QTextDocument;

// Text that came from outside (terminal titles, paths, names, program output, sentences quoting them),
// prepared for showing as plain text: any program can write a terminal title, so such text must not be
// able to add markup, move the cursor, break the line it sits in or reorder what surrounds it.
// Views show the result with Qt::PlainText or QPainter::drawText, never as rich text.
namespace OutsideText {

// For one-line places: control characters and bidi formatting characters removed, every line break and
// tab shown as one space, and the whole isolated for bidirectional text (U+2068 ... U+2069) when it holds
// right-to-left text, the only text that can reorder what surrounds it once the controls are gone.
[[nodiscard]] QString line(const QString& text);

// For several lines (output, messages): line breaks and tabs kept, "\r\n" and lone "\r" read as line
// breaks, other control and bidi formatting characters removed, each line isolated on its own (as line()
// isolates).
[[nodiscard]] QString block(const QString& text);

// For a terminal's rows: as block(), but each line that holds right-to-left text is isolated left to right
// (U+2066 ... U+2069), never by its first letter: a terminal lays every row out left to right, so a prompt
// that starts an Arabic or Hebrew line stays at its left end.
[[nodiscard]] QString rows(const QString& text);

// Control and bidi formatting characters removed, line breaks and tabs kept, nothing added: for text
// that is measured, compared or elided before it is shown.
[[nodiscard]] QString stripped(const QString& text);

// For text a user can select, copy or send: as line() and block(), but without the isolates, which would
// travel with the copied text (a shell reads them as part of a command). The view that shows it holds the
// direction instead: call holdLeftToRight on it.
[[nodiscard]] QString selectableLine(const QString& text);
[[nodiscard]] QString selectableBlock(const QString& text);
// Lays every paragraph out left to right, so outside text cannot turn the direction of the view around.
// For a label, call it once the label is selectable and has its text.
void holdLeftToRight(QTextDocument& document);
void holdLeftToRight(QLabel& label);

// The first `limit` characters and, when there were more, "… (N KB more)" or "… (N MB more)" on a line of
// its own: layout costs grow with the length, and agents may send megabytes.
[[nodiscard]] QString capped(const QString& text, qsizetype limit = 64 * 1024);

// The first `limit` characters and "…" when there were more, never splitting a surrogate pair: for a label
// that can show only a few lines, cut before it is prepared, so that neither preparing nor laying out
// grows with what an agent sent.
[[nodiscard]] QString shortened(const QString& text, qsizetype limit);

// The end of a terminal's text: the last `limit` characters in whole lines (the last `limit` characters
// alone when one line is longer), and when more came before, the line "… (N KB earlier)" or
// "… (N MB earlier)" for what was left out. A terminal's news is at its end.
struct Tail {
    QString text;
    QString earlier;  // empty when nothing was left out
};
[[nodiscard]] Tail tail(const QString& text, qsizetype limit = 64 * 1024);

// A button whose whole text comes from outside: one line as line() gives it, with "&" doubled so that Qt
// shows it rather than making the next letter a shortcut; no isolates, the text is a paragraph of its own
// drawn in the button's direction. ampersandsShown does the doubling alone, for text already prepared.
[[nodiscard]] QString buttonText(const QString& text);
[[nodiscard]] QString ampersandsShown(const QString& shown);

} // namespace OutsideText
