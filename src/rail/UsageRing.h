#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

// One provider's remaining allowance as a ring: a faint full track and, over it, an arc from the top
// running clockwise over `remaining` percent, in `tint`, or orange at 10 % or less.
class UsageRing final : public QWidget {
    Q_OBJECT
public:
    UsageRing(int remaining, const QColor& tint, double size, QWidget* parent = nullptr);

    // The arc's colour for `remaining` percent left.
    [[nodiscard]] static QColor arcColor(int remaining, const QColor& tint);
    // The share of the circle the arc covers, 0 to 1.
    [[nodiscard]] static double arcLength(int remaining);
    // Paints the ring filling the square `box`.
    static void paint(QPainter& painter, const QRectF& box, int remaining, const QColor& tint);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_remaining;
    QColor m_tint;
    double m_size;
};
