#include "ui/CardBox.h"

#include <QPainter>
#include <QPainterPath>

CardBox::CardBox(const Theme::CardLook& look, QWidget* parent) : QWidget(parent), m_look(look) {}

void CardBox::paint(QPainter& painter, const QRectF& box, const Theme::CardLook& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, look.radius, look.radius);
    painter.fillPath(shape, look.fill.color());
    painter.restore();
}

void CardBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_look);
}
