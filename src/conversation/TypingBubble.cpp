#include "conversation/TypingBubble.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/TypingDots.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const auto& look = ConversationContentTheme::typing;
const QEasingCurve easeOut(QEasingCurve::OutCubic);
}

TypingBubble::TypingBubble(QWidget* parent) : QWidget(parent), m_dots(new TypingDots(this))
{
    setAccessibleName(QStringLiteral("Agent is working"));
    m_dots->setAccessibleName({});
    m_dots->move(look.insetH, look.outerInsetV + look.insetV);
    // The corner the bubble grows from, in the dots' own coordinates.
    m_dots->setAnchor(QPointF(-look.insetH, look.dotsHeight + look.insetV));
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    enter();
}

void TypingBubble::enter() { m_presence.animateTo(1, look.appear, easeOut, *this); }

void TypingBubble::leave() { m_presence.animateTo(0, look.appear, easeOut, *this); }

QSize TypingBubble::sizeHint() const
{
    return {int(look.dotsWidth) + 2 * look.insetH, int(look.dotsHeight) + 2 * look.insetV + 2 * look.outerInsetV};
}

QRectF TypingBubble::bubble() const
{
    return {0, double(look.outerInsetV), look.dotsWidth + 2 * look.insetH, look.dotsHeight + 2 * look.insetV};
}

void TypingBubble::paintEvent(QPaintEvent*)
{
    const double presence = m_presence.value();
    m_dots->setPresence(presence);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF corner = bubble().bottomLeft();
    const double scale = look.appearScale + (1 - look.appearScale) * presence;
    painter.translate(corner);
    painter.scale(scale, scale);
    painter.translate(-corner);
    painter.setOpacity(presence);
    QPainterPath shape;
    shape.addRoundedRect(bubble(), look.radius, look.radius);
    painter.fillPath(shape, look.fill.color());
}
