#pragma once

#include "ui/ComponentLooks.h"

#include <QLineEdit>

class QPainter;

// The views' one-line text field: its text in the look's colour, inset by its padding, on the look's rounded
// fill inside its border. Its frame is painted, smoothed as the kit's buttons are (a style sheet's rounded
// border steps at 1× and parts from its fill at 2×); a style sheet of its own only insets and colours the
// text, so the dark palette around it still reaches the rest of its window.
class LineField final : public QLineEdit {
    Q_OBJECT
public:
    LineField(const Theme::FieldLook& look, const QFont& font, const QString& placeholder, QWidget* parent = nullptr);

    // Draws `look` on `field`, a widget of `widgetClass`: a multi-line editor framed like a line field.
    static void dress(QWidget& field, const Theme::FieldLook& look, QLatin1StringView widgetClass);
    // Paints a field's or a picker's frame filling `box`: `fill` inside a `borderWidth` edge of `border`.
    static void paintFrame(QPainter& painter, const QRectF& box, double radius, const QColor& fill,
                           const QColor& border, double borderWidth);
};
