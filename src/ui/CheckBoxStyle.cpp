/*
 * Replaces the drawing of a checkbox's indicator and leaves every other primitive to the base
 * style. apply() installs one style object per box, and drawPrimitive() routes the indicator to
 * paintBox(), which is static so that other controls can draw the same box without the style.
 */
#include "ui/CheckBoxStyle.h"

#include "ui/Theme.h"

#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

CheckBoxStyle::CheckBoxStyle() = default;

void CheckBoxStyle::apply(QCheckBox& box)
{
    // A second call on the same box keeps the style it already has.
    if (qobject_cast<CheckBoxStyle*>(box.style())) {
        return;
    }
    auto* style = new CheckBoxStyle;
    // QWidget::setStyle() does not take ownership, so the box is made the parent and deletes the
    // style with itself.
    style->setParent(&box);
    box.setStyle(style);
}

void CheckBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (element != PE_IndicatorCheckBox || !option || !painter) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    paintBox(*option, *painter);
}

void CheckBoxStyle::paintBox(const QStyleOption& style, QPainter& paint)
{
    const QStyleOption* option = &style;
    QPainter* painter = &paint;
    const Theme::CheckBoxLook& look = Theme::checkBox;
    // The partly checked state shares the checked fill; the two differ only in the mark, a tick or
    // a dash.
    const bool on = option->state.testAnyFlags(QStyle::State_On | QStyle::State_NoChange);
    const bool enabled = option->state.testFlag(QStyle::State_Enabled);
    // The pen is centred on the outline, so half the edge falls outside the box. With an edge 1
    // wide, a rect of 18 gives a box of 17 whose stroke fills the 18.
    const double side = std::min(option->rect.width(), option->rect.height()) - look.edgeWidth;
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(option->rect).center());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(enabled ? 1 : look.disabledOpacity);
    painter->setPen(on ? Qt::NoPen : QPen(look.edge.color(), look.edgeWidth));
    painter->setBrush((on ? look.on : look.off).color());
    painter->drawRoundedRect(box, look.radius, look.radius);
    if (option->state.testFlag(QStyle::State_On)) {
        QPainterPath tick;
        // The look's six tick numbers are x and y pairs, as fractions of the side from the box's
        // top-left corner, so the tick scales with the box.
        tick.moveTo(box.left() + side * look.tick[0], box.top() + side * look.tick[1]);
        tick.lineTo(box.left() + side * look.tick[2], box.top() + side * look.tick[3]);
        tick.lineTo(box.left() + side * look.tick[4], box.top() + side * look.tick[5]);
        painter->setPen(QPen(look.mark.color(), look.markWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else if (on) {
        const double inset = side * look.dashInset;
        painter->setPen(QPen(look.mark.color(), look.markWidth, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(QPointF(box.left() + inset, box.center().y()), QPointF(box.right() - inset, box.center().y()));
    }
    painter->restore();
}
