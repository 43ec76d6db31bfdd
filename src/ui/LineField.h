#pragma once

#include "ui/ComponentLooks.h"

#include <QWidget>

class QLineEdit;
class QPainter;

// The views' one-line text field: its text in the look's colour, inset by its padding, on the look's rounded
// fill inside its border. Its frame is painted, smoothed as the kit's buttons are (a style sheet's rounded
// border steps at 1× and parts from its fill at 2×); a style sheet of its own only insets and colours the
// text, so the dark palette around it still reaches the rest of its window. The stock line edit it draws
// with is its own: a view reaches it only through these calls, and cannot make or dress one of its own.
class LineField final : public QWidget {
    Q_OBJECT
public:
    LineField(const Theme::FieldLook& look, const QFont& font, const QString& placeholder, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    void clear();
    void selectAll();
    [[nodiscard]] QString placeholderText() const;
    void setPlaceholderText(const QString& text);
    // Typing shows as dots, and input methods are asked to keep and predict none of it.
    void setSecret();
    // Sets the name on the edit, which is what assistive tools read.
    void setAccessibleName(const QString& name);

    // The stock edit inside, for the kit and for tests: a view has no definition of the class to use it by.
    [[nodiscard]] QLineEdit& edit() const { return *m_edit; }
    // The field whose edit `widget` is (the keyboard's focus, say), or nothing.
    [[nodiscard]] static LineField* holding(QWidget* widget);

    // Draws `look` on `field`, a widget of `widgetClass`: a multi-line editor framed like a line field.
    static void dress(QWidget& field, const Theme::FieldLook& look, QLatin1StringView widgetClass);
    // Paints a field's or a picker's frame filling `box`: `fill` inside a `borderWidth` edge of `border`.
    static void paintFrame(QPainter& painter, const QRectF& box, double radius, const QColor& fill,
                           const QColor& border, double borderWidth);

signals:
    void textEdited(const QString& text);
    void textChanged(const QString& text);
    void returnPressed();

private:
    QLineEdit* m_edit;
};
