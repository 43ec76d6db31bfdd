#pragma once

#include "ui/ComponentLooks.h"

#include <QAbstractButton>

// A capsule with a one-line title in the look's font, as wide as the title and its padding: the cards'
// answers, the model picker's effort chips and Apply. Its fill and text follow whether it is on, and a
// disabled one is dimmed where the look says how. It takes no keyboard focus unless its owner lets Tab
// reach it; then it is ringed while Tab has brought the keyboard to it.
class CapsuleButton final : public QAbstractButton {
    Q_OBJECT
public:
    CapsuleButton(const QString& title, const Theme::CapsuleLook& look, QWidget* parent = nullptr);

    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return m_on; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont titleFont() const;

    Theme::CapsuleLook m_look;
    bool m_on = false;
};
