/*
 * Draws a symbol on a circle and runs a stored action when clicked. The enter and leave events
 * keep a hover flag, which fill() turns into the colour for the next paint. Both the painting and
 * the click area follow the look's side, so presses in the square's corners do not count.
 */
#include "ui/CircleIconButton.h"

#include "ui/FocusRing.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QTextDocument>

CircleIconButton::CircleIconButton(const QString& symbol, const QString& label, std::function<void()> action,
                                   QWidget* parent, const Theme::CircleButton& look)
    : QAbstractButton(parent), m_look(look), m_symbol(symbol)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // sizeHint() reads m_look, which the initialiser list has set by now.
    setFixedSize(sizeHint());
    // Tooltips can be read as rich text: converting keeps any markup in the label as plain
    // characters and holds it on one line.
    setToolTip(Qt::convertFromPlainText(label, Qt::WhiteSpaceNoWrap));
    TextLabel::setAccessibleName(*this, label);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function throws, so a button made without an action just does
        // nothing.
        if (action) {
            action();
        }
    });
}

QColor CircleIconButton::fill() const
{
    return (m_hovered ? m_look.hoveredFill : m_look.fill).color();
}

QSize CircleIconButton::sizeHint() const
{
    return QSize(int(m_look.side), int(m_look.side));
}

void CircleIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, m_look.side, m_look.side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawEllipse(circle);
    const double side = Symbols::side(m_look.symbolSize);
    Symbols::draw(painter, m_symbol, QRectF(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  m_look.symbol.color());
    if (FocusRing::shown(*this)) {
        FocusRing::paintInside(painter, circle, m_look.side / 2);
    }
}

void CircleIconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void CircleIconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

bool CircleIconButton::hitButton(const QPoint& pos) const
{
    // Compares squared distances, which needs no root. For a side of 28 the limit is 196: the
    // corner (0, 0) lies 14 off both ways, giving 392, and is refused, while (14, 0) gives 196 and
    // counts.
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= m_look.side * m_look.side / 4;
}
