/*
 * A fixed-size widget for one line of text, where sizeHint() and paintEvent() both rely on
 * TabularDigits with the widget's font, so the space asked for matches what is drawn.
 */
#include "ui/TabularLabel.h"

#include "ui/TabularDigits.h"
#include "ui/TextLabel.h"

#include <QPainter>

#include <cmath>

TabularLabel::TabularLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(font);
    TextLabel::setAccessibleName(*this, text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TabularLabel::sizeHint() const
{
    // Rounded up, as a fraction lost here would leave the text wider than its widget: 27.3 becomes
    // 28.
    return {int(std::ceil(TabularDigits::width(font(), m_text))), int(std::ceil(QFontMetricsF(font()).height()))};
}

void TabularLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color);
    TabularDigits::draw(painter, QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter, m_text);
}
