/*
 * A rounded, filled box around a frameless line edit. The constructor strips the edit of its own
 * frame and background, and paintEvent() draws the box behind it, so the two look like one
 * control.
 */
#include "cards/CardField.h"

#include "cards/CardTheme.h"
#include "ui/OverlayStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
}

CardField::CardField(const QString& placeholder, QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this))
{
    setFixedHeight(int(Theme::commandCard.field.height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    // The padding is on both sides: with 12, a field 200 wide leaves 176 for the edit.
    layout->setContentsMargins(int(Theme::commandCard.field.paddingX), 0, int(Theme::commandCard.field.paddingX), 0);
    layout->addWidget(m_edit);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(OverlayStyle::metadata());
    QPalette colours = m_edit->palette();
    // A transparent base lets the fill from paintEvent() show through; an opaque one would cover
    // it with a rectangle.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::commandCard.text.color());
    colours.setColor(QPalette::PlaceholderText, Theme::commandCard.tertiary.color());
    m_edit->setPalette(colours);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
}

void CardField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Theme::commandCard.field.radius, Theme::commandCard.field.radius);
    painter.fillPath(shape, Theme::commandCard.field.fill.color());
}
