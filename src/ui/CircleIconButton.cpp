#include "ui/CircleIconButton.h"

#include "ui/PanelTheme.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QTextDocument>

namespace {
}

CircleIconButton::CircleIconButton(const QString& symbol, const QString& label, std::function<void()> action,
                                   QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setToolTip(Qt::convertFromPlainText(label, Qt::WhiteSpaceNoWrap));
    TextLabel::setAccessibleName(*this, label);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

QColor CircleIconButton::fill() const
{
    return (m_hovered ? Theme::circleButton.hoveredFill : Theme::circleButton.fill).color();
}

QSize CircleIconButton::sizeHint() const
{
    return QSize(int(Theme::circleButton.side), int(Theme::circleButton.side));
}

void CircleIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, Theme::circleButton.side, Theme::circleButton.side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawEllipse(circle);
    const double side = Symbols::side(Theme::circleButton.symbolSize);
    Symbols::draw(painter, m_symbol, QRectF(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  Theme::circleButton.symbol.color());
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
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= Theme::circleButton.side * Theme::circleButton.side / 4;
}
