/*
 * Paints a pill-shaped track and, over it, a second pill in the fill colour; the constructor's
 * values are kept as given, so showing another fraction takes a new widget.
 */
#include "commands/RoundedBar.h"

#include <QPainter>
#include <QPainterPath>

RoundedBar::RoundedBar(double fraction, double height, QColor track, QColor fill, QWidget* parent)
    : QWidget(parent), m_fraction(fraction), m_track(track), m_fill(fill)
{
    setFixedHeight(int(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RoundedBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double radius = box.height() / 2;
    QPainterPath track;
    track.addRoundedRect(box, radius, radius);
    painter.fillPath(track, m_track);
    if (m_fraction > 0) {
        QPainterPath filled;
        // At a width of 200 a fraction of 0.25 fills 50; the caller keeps the fraction within 1.
        filled.addRoundedRect(QRectF(box.topLeft(), QSizeF(box.width() * m_fraction, box.height())), radius, radius);
        painter.fillPath(filled, m_fill);
    }
}
