#pragma once

#include "ui/Transition.h"

#include <QWidget>

class TypingDots;

// The grey bubble with pulsing dots that ends the conversation while the agent replies; for assistive
// technology one element, "Agent is working". It enters and leaves growing from, or shrinking to, 0.8
// of its size at its bottom-leading corner while it fades.
class TypingBubble final : public QWidget {
    Q_OBJECT
public:
    explicit TypingBubble(QWidget* parent = nullptr);

    // Fades back in (after `leave`), or out.
    void enter();
    void leave();
    // 0 gone, 1 fully shown.
    [[nodiscard]] double presence() const { return m_presence.value(); }
    [[nodiscard]] TypingDots* dots() const { return m_dots; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRectF bubble() const;

    TypingDots* m_dots;
    Transition m_presence;
};
