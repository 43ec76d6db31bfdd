#pragma once

#include "ui/Transition.h"

#include <QAbstractButton>

// The tour's capsule button: white and prominent, or quiet with no visible fill until hovered. The
// whole capsule takes the click. Return is bound by the page, not here.
class OnboardingButton final : public QAbstractButton {
    Q_OBJECT
public:
    OnboardingButton(const QString& title, bool prominent, QWidget* parent = nullptr);

    [[nodiscard]] bool prominent() const { return m_prominent; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    // The capsule's white opacity now (it eases between the resting and hovered values).
    [[nodiscard]] double fill() const { return m_fill; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    [[nodiscard]] double restingFill(bool hovered) const;

    bool m_prominent;
    bool m_hovered = false;
    double m_fill;
    Transition m_hover;
};
