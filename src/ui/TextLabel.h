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

} // namespace TextLabel
