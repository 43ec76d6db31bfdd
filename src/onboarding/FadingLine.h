#pragma once

#include "ui/Transition.h"

#include <QColor>
#include <QWidget>

#include <optional>

// One centred line of text that cross-fades to a new text, on a soft capsule of its own where it is given
// one: a quiet line over a light, busy backdrop stays readable on it.
class FadingLine final : public QWidget {
    Q_OBJECT
public:
    struct Backing {
        QColor colour;
        double across = 0;  // the capsule's room left and right of the text
        double along = 0;   // and above and below it
    };

    FadingLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    FadingLine(const QString& text, const QFont& font, const QColor& color, Backing backing, QWidget* parent = nullptr);

    // Fades from the shown text to `text` over `duration` (at once when zero).
    void setText(const QString& text, platform::Millis duration);
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] const QColor& colour() const { return m_color; }
    // The capsule behind the text as drawn now (empty without a backing).
    [[nodiscard]] QRectF backingRect() const;
    [[nodiscard]] const std::optional<Backing>& backing() const { return m_backing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_previous;
    double m_blend = 1;
    QColor m_color;
    std::optional<Backing> m_backing;
    Transition m_fade;
};
