#pragma once

#include "platform/OutsideText.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The views' one way to make a label of text: plain text only (never read as markup), in a font and a
// colour, on one line or wrapping at words.
namespace TextLabel {

enum class Lines { one, wrapped };
enum class Select { no, yes };

[[nodiscard]] QLabel* plain(const QString& text, const QFont& font, const QColor& colour, Lines lines = Lines::one,
                            QWidget* parent = nullptr);
// Sets the colour the label's text is drawn in.
void setColour(QLabel& label, const QColor& colour);

// A paragraph as cards and conversation entries set it: plain text from the label's top left, selectable
// when asked (made so as makeSelectable does), in `colour` also where Qt draws the text in another role
// (selectable text of a disabled label). Outside text comes prepared with OutsideText.
[[nodiscard]] QLabel* paragraph(const QString& text, const QFont& font, const QColor& colour, Lines lines = Lines::wrapped,
                                Select select = Select::no, QWidget* parent = nullptr);
// Sets a paragraph's colour, in both roles.
void setParagraphColour(QLabel& label, const QColor& colour);

// Lets the user select and copy the label's text, and holds its paragraphs left to right.
void makeSelectable(QLabel& label);
// Sets text prepared with OutsideText, or a sentence quoting such text. A selectable label gets it without
// the bidi isolates, which would travel with a copy (a shell reads them as part of a command); it holds
// the direction itself instead. Every change of a selectable label's text goes through here.
void setShown(QLabel& label, const QString& shown);
// Outside text on a label that shows a few lines. Laying text out costs time with its length, and an agent
// can send megabytes where a title is expected; so the label gets only what `lines` lines can show
// (charactersPerLine each, and no more than `lines` line breaks), cut with "…", and the whole text, capped
// at describedLimit and describedLines, is its tooltip (uncut by lines, its accessible name). `prepare` is
// the OutsideText form the label shows (line, block or a selectable one); `ours` is the app's own text put
// before the outside text.
using Prepare = QString (*)(const QString&);
inline constexpr qsizetype charactersPerLine = 200;
inline constexpr qsizetype describedLimit = 4096;
inline constexpr int describedLines = 24;

[[nodiscard]] qsizetype outsideLimit(int lines);
[[nodiscard]] QString shownOutside(const QString& text, int lines, Prepare prepare);
// shownOutside for a label of `lines` lines that shows outside text as OutsideText::line does.
[[nodiscard]] QString outsideLine(const QString& text, int lines = 1);
// The tooltip and accessible name alone, for a widget that draws the shown text itself.
void describeOutside(QWidget& widget, const QString& text, const QString& ours = {});
void setOutside(QLabel& label, const QString& text, int lines, Prepare prepare, const QString& ours = {});
// A tooltip that shows `text` literally: Qt reads a tooltip as markup when it looks like markup.
[[nodiscard]] QString plainToolTip(const QString& text);

// An error or notice sentence that quotes outside text, on a label that wraps and so grows with its text:
// set as setOutside sets a label of sentenceLines lines, or of the lines a clamped label has, with each tab
// shown as a blank.
inline constexpr int sentenceLines = 4;
void setSentence(QLabel& label, const QString& sentence, Prepare prepare = OutsideText::block, const QString& ours = {});

// A wrapped label its window gives at most `lines` lines: it is never taller, and the text set through
// setShown (so setOutside and setSentence too) is cut, at the label's width, to what those lines hold, with
// "…" at the end of the last, so a text that goes on always shows that it does. The one number of lines
// a window clamps a label to and caps its sentence at.
void clampLines(QLabel& label, int lines);
// The height such a label takes at `width` once clamped to `lines` lines: its whole text's, up to those
// lines. Measured apart, so asking changes nothing the label shows.
[[nodiscard]] int clampedHeight(const QLabel& label, int width, int lines);

// Sets the name and description that assistive tools read (and may copy) from text as shown, outside text
// in it prepared with OutsideText: they carry the words alone, without the isolates that only hold the
// drawn text's direction. Every accessible text that may hold outside text goes through these.
void setAccessibleName(QWidget& widget, const QString& shown);
void setAccessibleDescription(QWidget& widget, const QString& shown);

// The metadata role: quiet words beside what they describe (a time, a count, a placeholder, the window's
// footer), set faint on purpose and never the only place something is said. Words a user must read to
// act never carry it. Only the gallery's contrast rule reads it: it holds every other text to 4.5:1.
void setMetadata(QWidget& label);
[[nodiscard]] bool isMetadata(const QWidget& label);

} // namespace TextLabel
