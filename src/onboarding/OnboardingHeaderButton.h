#pragma once

#include <QAbstractButton>

// A plain header control of the tour card: a symbol ("chevron.left") or a short text ("Skip"), drawn at
// an opacity the card sets (0 hides it without moving the row).
class OnboardingHeaderButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { symbol, text };

    OnboardingHeaderButton(Kind kind, const QString& content, QWidget* parent = nullptr);

    void setOpacity(double opacity);
    [[nodiscard]] double opacity() const { return m_opacity; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    double m_opacity = 1;
};
