/*
 * Draws a titled capsule whose colours, and for some looks font weight, depend on its on state.
 * The owner changes that state through setOn(); a click does not touch it here. Size and painting
 * both take their font from titleFont(), so the measured width fits the title as drawn.
 */
#include "ui/CapsuleButton.h"

#include "ui/FocusRing.h"
#include "ui/OverlayStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

CapsuleButton::CapsuleButton(const QString& title, const Theme::CapsuleLook& look, QWidget* parent)
    : QAbstractButton(parent), m_look(look)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleButton::setOn(bool on)
{
    if (on == m_on) {
        return;
    }
    m_on = on;
    // Only such a look changes weight with the state, so only then must the layout ask for the
    // size again; otherwise a repaint is enough.
    if (m_look.regularWhenOff) {
        updateGeometry();  // the title's weight, so its width, follows
    }
    update();
}

QFont CapsuleButton::titleFont() const
{
    // Without regularWhenOff the look's weight holds in both states; with it, an off button passes
    // no weight.
    const bool weighted = m_on || !m_look.regularWhenOff;
    return OverlayStyle::system(m_look.fontSize, weighted ? std::optional(m_look.weight) : std::nullopt);
}

QSize CapsuleButton::sizeHint() const
{
    const double width = QFontMetricsF(titleFont()).horizontalAdvance(text()) + 2 * m_look.paddingX;
    return QSize(int(std::ceil(width)), int(m_look.height));
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disabled fill and disabled text are separate options: a look that lacks one keeps the on
    // or off colour for that part even while disabled.
    const bool dimmed = !isEnabled() && m_look.disabledFill;
    const QColor fill = dimmed ? m_look.disabledFill->color() : (m_on ? m_look.onFill : m_look.offFill).color();
    const QColor ink = !isEnabled() && m_look.disabledText ? m_look.disabledText->color()
                                                             : (m_on ? m_look.onText : m_look.offText).color();
    const QRectF box(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fill);
    painter.setFont(titleFont());
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (FocusRing::shown(*this)) {
        FocusRing::paintInside(painter, box, box.height() / 2);
    }
}
