#pragma once

#include "ui/ComponentLooks.h"

#include <QLineEdit>

// The views' one-line text field: its text in the look's colours, inset by its padding, on the look's
// rounded fill inside its border. Drawn by a style sheet of its own, so the dark palette around it still
// reaches the rest of its window.
class LineField final : public QLineEdit {
    Q_OBJECT
public:
    LineField(const Theme::FieldLook& look, const QFont& font, const QString& placeholder, QWidget* parent = nullptr);

    // What draws `look` on a widget of `widgetClass`: its text colours in `palette`, and a style sheet for the
    // rest. A multi-line editor framed like a field takes both too.
    [[nodiscard]] static QPalette colours(QPalette palette, const Theme::FieldLook& look);
    [[nodiscard]] static QString styleSheet(const Theme::FieldLook& look, QLatin1StringView widgetClass);
};
