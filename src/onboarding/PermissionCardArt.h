#pragma once

#include "ui/Transition.h"

#include <QWidget>

// The answers page's art: a painted mock of a Claude Code permission card whose "Yes" button looks
// pressed while `tapped` (the pill shrinks while a ring grows out around it).
class PermissionCardArt final : public QWidget {
    Q_OBJECT
public:
    explicit PermissionCardArt(QWidget* parent = nullptr);

    // Presses or releases "Yes"; animated unless `animated` is false.
    void setTapped(bool tapped, bool animated = true);
    [[nodiscard]] bool tapped() const { return m_tapped; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One of the card's buttons, its capsule at `x` in the button row; returns its width.
    double pill(QPainter& painter, double x, double y, const QString& title, bool prominent, double scale);

    bool m_tapped = false;
    double m_press = 0;  // 0 released, 1 pressed
    Transition m_tween;
};
