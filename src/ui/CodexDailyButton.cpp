/*
 * Draws a text button on a rounded fill and runs a stored action on each click. The font and title
 * are kept in the widget itself, so sizeHint() measures the same text that paintEvent() draws.
 * Pressed, disabled and focused states are read from the base button at paint time.
 */
#include "ui/CodexDailyButton.h"

#include "ui/FocusRing.h"
#include "ui/OverlayStyle.h"

#include <QPainter>
#include <QPainterPath>

CodexDailyButton::CodexDailyButton(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_color(Theme::codexButton.text)
{
    setText(title);
    setFont(OverlayStyle::metadata());
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a click leaves the keyboard where it was, so typing after a chooser it opened is kept.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty action is allowed; the click then has no effect here.
        if (action) {
            action();
        }
    });
}

void CodexDailyButton::setLabelColor(Theme::Rgba color)
{
    // An unchanged colour costs no repaint. A changed one needs no new layout, since colour does
    // not affect the size.
    if (!(m_color == color)) {
        m_color = color;
        update();
    }
}

QSize CodexDailyButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const auto& style = Theme::codexButton;
    return QSizeF(metrics.horizontalAdvance(text()) + 2 * style.paddingX, metrics.height() + 2 * style.paddingY)
        .toSize();
}

void CodexDailyButton::paintEvent(QPaintEvent*)
{
    const auto& style = Theme::codexButton;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the fill, the label and any focus ring all fade together.
    painter.setOpacity(isEnabled() ? 1.0 : Theme::codexButton.disabledOpacity);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), style.radius, style.radius);
    // isDown() holds only while the button is pressed, so the deeper fill goes again on release.
    painter.fillPath(shape, (isDown() ? style.pressed : style.fill).color());
    painter.setFont(font());
    painter.setPen(m_color.color());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (FocusRing::shown(*this)) {
        FocusRing::paintInside(painter, QRectF(rect()), style.radius);
    }
}
