#pragma once

#include "ui/Transition.h"

#include <QColor>
#include <QWidget>

// One centred line of text that cross-fades to a new text.
class FadingLine final : public QWidget {
    Q_OBJECT
public:
    FadingLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    // Fades from the shown text to `text` over `duration` (at once when zero).
    void setText(const QString& text, platform::Millis duration);
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_previous;
    double m_blend = 1;
    QColor m_color;
    Transition m_fade;
};
