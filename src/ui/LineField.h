#pragma once

#include "ui/ComponentLooks.h"

#include <QLineEdit>

// The views' one-line text field: its text in the look's colour, inset by its padding, on the look's rounded
// fill inside its border. A style sheet of its own draws it, so the dark palette around it still reaches the
// rest of its window.
class LineField final : public QLineEdit {
    Q_OBJECT
public:
    LineField(const Theme::FieldLook& look, const QFont& font, const QString& placeholder, QWidget* parent = nullptr);

    // Draws `look` on `field`, a widget of `widgetClass`: a multi-line editor framed like a line field.
    static void dress(QWidget& field, const Theme::FieldLook& look, QLatin1StringView widgetClass);
};
