#pragma once

#include <QAbstractButton>

// The cards' capsule button: 13-pixel semibold title on one line, 30 pixels tall. A prominent button is
// white on the accent colour; a plain one primary text on a faint fill; a disabled one is dimmed.
class CapsuleButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { prominent, plain };

    CapsuleButton(const QString& title, Style style, double paddingX, QWidget* parent = nullptr);

    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] static QFont font();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    double m_paddingX;
};
