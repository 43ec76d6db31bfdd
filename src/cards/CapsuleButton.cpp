#include "cards/CapsuleButton.h"

#include "cards/CardTheme.h"
#include "ui/OverlayStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
const Theme::CommandCard& look = Theme::commandCard;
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

QFont CapsuleButton::font() { return OverlayStyle::system(look.buttonFontSize, look.buttonWeight); }

QSize CapsuleButton::sizeHint() const
{
    const double width = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * m_paddingX;
    return QSize(int(std::ceil(width)), int(look.button.height));
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool prominent = m_style == Style::prominent && isEnabled();
    const bool dimmed = !isEnabled();
    const QColor fill = prominent ? look.prominentFill.color() : dimmed ? look.disabledFill.color() : look.plainFill.color();
    const QColor ink = prominent ? look.prominentText.color() : dimmed ? look.disabledText.color() : look.plainText.color();
    const QRectF box(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fill);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}
