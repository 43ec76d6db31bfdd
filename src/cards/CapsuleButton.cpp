/*
 * Draws a pill-shaped button whose size follows its title. The constructor stores the title as the
 * button's text and sets a fixed size policy, so layouts give it exactly what sizeHint() returns.
 * sizeHint() measures with font() and paintEvent() draws with it, so the two must go on sharing
 * that font or the title would no longer fit its capsule.
 */
#include "cards/CapsuleButton.h"

#include "cards/CardTheme.h"
#include "ui/OverlayStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
}

CapsuleButton::CapsuleButton(const QString& title, Style style, double paddingX, QWidget* parent)
    : QAbstractButton(parent), m_style(style), m_paddingX(paddingX)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont CapsuleButton::font()
{
    return OverlayStyle::system(Theme::commandCard.buttonFontSize, Theme::commandCard.buttonWeight);
}

QSize CapsuleButton::sizeHint() const
{
    // The width is rounded up so the last glyph is not cut: a title of 41.3 with 14 of padding
    // gives 69.3, hence 70.
    const double width = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * m_paddingX;
    return QSize(int(std::ceil(width)), int(Theme::commandCard.button.height));
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Being disabled outranks the style: a disabled prominent button gets the disabled colours.
    const bool prominent = m_style == Style::prominent && isEnabled();
    const bool dimmed = !isEnabled();
    const QColor fill = prominent ? Theme::commandCard.prominentFill.color()
        : dimmed                  ? Theme::commandCard.disabledFill.color()
                                  : Theme::commandCard.plainFill.color();
    const QColor ink = prominent ? Theme::commandCard.prominentText.color()
        : dimmed                 ? Theme::commandCard.disabledText.color()
                                 : Theme::commandCard.plainText.color();
    const QRectF box(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fill);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}
