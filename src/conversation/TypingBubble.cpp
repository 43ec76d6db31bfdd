/*
 * Paints the rounded bubble behind its child dots and fades both by one presence value. enter and
 * leave animate that value to 1 or 0, and each paint reads it, hands it to the dots and draws the
 * bubble scaled to it. Bubble and dots use the same scale formula around the same corner, so they
 * grow as one body.
 */
#include "conversation/TypingBubble.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/TypingDots.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QEasingCurve bubbleEaseOut(QEasingCurve::OutCubic);
}

TypingBubble::TypingBubble(QWidget* parent) : QWidget(parent), m_dots(new TypingDots(this))
{
    setAccessibleName(QStringLiteral("Agent is working"));
    m_dots->setAccessibleName({});
    m_dots->move(ConversationContentTheme::typing.insetH,
                 ConversationContentTheme::typing.outerInsetV + ConversationContentTheme::typing.insetV);
    // The corner the bubble grows from, in the dots' own coordinates.
    m_dots->setAnchor(QPointF(-ConversationContentTheme::typing.insetH,
                              ConversationContentTheme::typing.dotsHeight + ConversationContentTheme::typing.insetV));
    // The height is fixed but the width may expand; the bubble keeps its own width at the left
    // whatever room the widget gets.
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A new bubble starts to appear at once, without a call from its owner.
    enter();
}

void TypingBubble::enter() { m_presence.animateTo(1, ConversationContentTheme::typing.appear, bubbleEaseOut, *this); }

void TypingBubble::leave() { m_presence.animateTo(0, ConversationContentTheme::typing.appear, bubbleEaseOut, *this); }

QSize TypingBubble::sizeHint() const
{
    return {int(ConversationContentTheme::typing.dotsWidth) + 2 * ConversationContentTheme::typing.insetH,
            int(ConversationContentTheme::typing.dotsHeight) + 2 * ConversationContentTheme::typing.insetV
                + 2 * ConversationContentTheme::typing.outerInsetV};
}

QRectF TypingBubble::bubble() const
{
    return {0, double(ConversationContentTheme::typing.outerInsetV),
            ConversationContentTheme::typing.dotsWidth + 2 * ConversationContentTheme::typing.insetH,
            ConversationContentTheme::typing.dotsHeight + 2 * ConversationContentTheme::typing.insetV};
}

void TypingBubble::paintEvent(QPaintEvent*)
{
    const double presence = m_presence.value();
    // The dots get the value of this very paint. setPresence ignores an equal value, so a bubble
    // at rest causes no further repaints.
    m_dots->setPresence(presence);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF corner = bubble().bottomLeft();
    // Starting from 0.8, a presence of 0.5 gives 0.8 + 0.2 * 0.5 = 0.9.
    const double scale =
        ConversationContentTheme::typing.appearScale + (1 - ConversationContentTheme::typing.appearScale) * presence;
    // Moving the corner to the origin, scaling and moving back keeps the corner in place; scaling
    // alone would pull the bubble toward the widget's top left.
    painter.translate(corner);
    painter.scale(scale, scale);
    painter.translate(-corner);
    painter.setOpacity(presence);
    QPainterPath shape;
    shape.addRoundedRect(bubble(), ConversationContentTheme::typing.radius, ConversationContentTheme::typing.radius);
    painter.fillPath(shape, ConversationContentTheme::typing.fill.color());
}
