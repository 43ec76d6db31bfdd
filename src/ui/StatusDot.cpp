/*
 * Paints a filled circle from the widget's top left corner, repainting only when a different
 * colour is set.
 */
#include "ui/StatusDot.h"

#include <QPainter>

StatusDot::StatusDot(double side, Theme::Rgba color, QWidget* parent) : QWidget(parent), m_side(side), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounds to whole pixels: a side of 7.5 makes an 8 pixel widget.
    setFixedSize(QSizeF(side, side).toSize());
}

void StatusDot::setColor(Theme::Rgba color)
{
    if (!(m_color == color)) {
        m_color = color;
        update();
    }
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.color());
    painter.drawEllipse(QRectF(0, 0, m_side, m_side));
}
