/*
 * Shows one named symbol as a fixed-size widget that lets mouse events through, handing the stored
 * name and colour to Symbols::draw at each paint.
 */
#include "ui/SymbolMark.h"

#include "ui/Symbols.h"

#include <QPainter>

#include <cmath>

SymbolMark::SymbolMark(const QString& name, const QColor& color, double fontSize, QWidget* parent)
    : QWidget(parent), m_name(name), m_color(color)
{
    // Rounded up so the widget is never smaller than the symbol's square: font size 11 gives 13.2,
    // hence 14.
    const int side = int(std::ceil(Symbols::side(fontSize)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(name);
}

void SymbolMark::set(const QString& name, const QColor& color)
{
    if (name == m_name && color == m_color) {
        return;
    }
    m_name = name;
    m_color = color;
    setAccessibleName(name);
    update();
}

void SymbolMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Symbols::draw(painter, m_name, QRectF(rect()), m_color);
}
