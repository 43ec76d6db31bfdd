#include "conversation/TypingBubble.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/TypingDots.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const auto& look = ConversationContentTheme::typing;
}

TypingBubble::TypingBubble(QWidget* parent) : QWidget(parent), m_dots(new TypingDots(this))
{
    setAccessibleName(QStringLiteral("Agent is working"));
    m_dots->setAccessibleName({});
    m_dots->move(look.insetH, look.outerInsetV + look.insetV);
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bubble(), look.radius, look.radius);
    painter.fillPath(shape, look.fill.color());
}
