#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The views' one way to make a label of text: plain text only (never read as markup), in a font and a
// colour, on one line or wrapping at words.
namespace TextLabel {

enum class Lines { one, wrapped };

[[nodiscard]] QLabel* plain(const QString& text, const QFont& font, const QColor& colour, Lines lines = Lines::one,
                            QWidget* parent = nullptr);
// Sets the colour the label's text is drawn in.
void setColour(QLabel& label, const QColor& colour);

// Lets the user select and copy the label's text, and holds its paragraphs left to right.
void makeSelectable(QLabel& label);
// Sets text prepared with OutsideText, or a sentence quoting such text. A selectable label gets it without
// the bidi isolates, which would travel with a copy (a shell reads them as part of a command); it holds
// the direction itself instead. Every change of a selectable label's text goes through here.
void setShown(QLabel& label, const QString& shown);

} // namespace TextLabel
