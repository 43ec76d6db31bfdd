#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Figures that keep their place while they change (percentages, countdowns, token counts): every digit
// gets the advance of the font's widest one, so "11%" and "88%" are equally wide. Qt 6.4 cannot switch
// on the font's own tabular figures, so the digits are laid out one by one.
namespace TabularDigits {

// The width of `text` in `font` with tabular digits.
[[nodiscard]] double width(const QFont& font, const QString& text);

// Draws `text` in the painter's font inside `box`, aligned by `alignment` (horizontal and vertical
// flags as for QPainter::drawText), each digit centred in its cell.
void draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text);

} // namespace TabularDigits
