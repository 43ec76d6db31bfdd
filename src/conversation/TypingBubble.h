#pragma once

#include <QWidget>

class TypingDots;

// The grey bubble with pulsing dots that ends the conversation while the agent replies; for assistive
// technology one element, "Agent is working".
class TypingBubble final : public QWidget {
    Q_OBJECT
public:
    explicit TypingBubble(QWidget* parent = nullptr);

    [[nodiscard]] TypingDots* dots() const { return m_dots; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRectF bubble() const;

    TypingDots* m_dots;
};
