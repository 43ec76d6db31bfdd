#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The symbols the views name, drawn from the Material Icons font. A symbol without a fair glyph there is
// drawn with QPainter in the same square. Names are the design's symbol names ("checkmark.circle.fill").
namespace Symbols {

// How a symbol is drawn.
enum class Drawing {
    glyph,               // the icon font's glyph
    moonZzz,             // a crescent with two small z's
    arrowCircleLeft,     // a circle around an arrow turning counterclockwise
    arrowCircleRight,    // the same turning clockwise
    splitRectangle,      // a filled rounded rectangle split into two halves
    cursorArrow,         // the pointer arrow
};

struct Symbol {
    QString name;
    char32_t glyph = 0;          // for Drawing::glyph
    Drawing drawing = Drawing::glyph;
    bool mirrored = false;       // the glyph flipped left to right

    bool operator==(const Symbol&) const = default;
};

// Every symbol, in the order of the gallery's sheet.
[[nodiscard]] const QList<Symbol>& table();
// The symbol called `name`; nothing for an unknown name.
[[nodiscard]] std::optional<Symbol> find(const QString& name);

// The icon font's family, loaded from its file on first use (main thread).
[[nodiscard]] QString iconFamily();

// The side of the square a symbol takes beside text of `fontSize` pixels.
[[nodiscard]] double side(double fontSize);
// Draws the symbol `name` in `color`, centred in `box` and as large as its shorter side; an unknown
// name draws nothing.
void draw(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

} // namespace Symbols
