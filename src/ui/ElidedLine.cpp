/*
 * Keeps the whole text and cuts it afresh at each paint to the width of that moment, so a resize
 * leaves no stale cut text behind.
 */
#include "ui/ElidedLine.h"

#include "ui/TextLabel.h"

#include <QPainter>

#include <cmath>

namespace {

const QString ellipsis = QStringLiteral("…");

} // namespace

ElidedLine::ElidedLine(const QString& shown, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_text(shown), m_colour(colour)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    TextLabel::setAccessibleName(*this, shown);
}

QString ElidedLine::shownText() const
{
    return QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedLine::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up so that the text fits uncut at this width: 80.3 asks for 81.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

QSize ElidedLine::minimumSizeHint() const
{
    // Room for the ellipsis alone, whatever the text's length, so a layout can shrink the line
    // that far.
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(ellipsis))), int(std::ceil(metrics.height()))};
}

void ElidedLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
