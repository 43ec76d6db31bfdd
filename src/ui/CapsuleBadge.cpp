/*
 * Measures and paints a one-line label on a rounded fill. The static functions take text and look
 * as arguments, so a view can draw a badge without a widget; the widget passes its stored copies
 * through the same functions. Measuring and painting share font(), which keeps the box matched to
 * the text.
 */
#include "ui/CapsuleBadge.h"

#include "ui/OverlayStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

CapsuleBadge::CapsuleBadge(QString text, const Theme::BadgeLook& look, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_look(look)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CapsuleBadge::sizeHint() const
{
    const QSizeF exact = size(m_text, m_look);
    // Rounded up, as a narrower widget would cut into the padding: 40.2 becomes 41.
    return {int(std::ceil(exact.width())), int(std::ceil(exact.height()))};
}

QFont CapsuleBadge::font(const Theme::BadgeLook& look) { return OverlayStyle::system(look.fontSize, look.weight); }

QSizeF CapsuleBadge::size(const QString& text, const Theme::BadgeLook& look)
{
    const QFontMetricsF metrics(font(look));
    return {metrics.horizontalAdvance(text) + 2 * look.paddingX, metrics.height() + 2 * look.paddingY};
}

void CapsuleBadge::paint(QPainter& painter, const QRectF& box, const QString& text, const Theme::BadgeLook& look)
{
    // Gives the caller its own font, pen and render hints back at restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, look.fill.color());
    painter.setFont(font(look));
    painter.setPen(look.text.color());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void CapsuleBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_text, m_look);
}
