#pragma once

#include "ui/FrameTicker.h"

#include <QDateTime>
#include <QWidget>

// Three dots that pulse one after another while the agent works. Reduce Motion is read once, when the
// dots are made: with it they stand still, brighter.
class TypingDots final : public QWidget {
    Q_OBJECT
public:
    explicit TypingDots(QWidget* parent = nullptr);
    ~TypingDots() override;

    // Dot `index` (0, 1, 2) at the shared clock's present moment.
    [[nodiscard]] double opacity(int index) const;
    // Frames are drawn while the dots show, without Reduce Motion.
    [[nodiscard]] bool isAnimating() const { return m_subscription != 0; }
    // How far the bubble around the dots has appeared, and the point it grows from: the dots scale and
    // fade with it.
    void setPresence(double presence);
    void setAnchor(QPointF anchor) { m_anchor = anchor; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_still;
    double m_presence = 1;
    QPointF m_anchor;
    QDateTime m_start;
    FrameTicker::Subscription m_subscription = 0;
};
