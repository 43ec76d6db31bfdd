/*
 * Measures and paints a text button with an optional leading symbol and an optional bordered fill.
 * The symbol, look and text decide both the size hint and the painting, so each setter tells the
 * layout as well as asking for a repaint. symbolSide() and padding() serve both sides, which keeps
 * the measured room equal to the room drawn in.
 */
#include "ui/PanelTextButton.h"

#include "ui/PanelTheme.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QPainterPath>

namespace {
}

PanelTextButton::PanelTextButton(const QString& text, const QFont& font, const QColor& color,
                                 std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_font(font), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setText(text);
    TextLabel::setAccessibleName(*this, text);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

void PanelTextButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void PanelTextButton::setLook(Look look)
{
    m_look = look;
    updateGeometry();
    update();
}

void PanelTextButton::setLabel(const QString& text)
{
    setText(text);
    updateGeometry();
    update();
}

// Zero stands for no symbol, and then the gap beside it is dropped too. The font must be sized in
// pixels, since pixelSize() is -1 for one sized in points.
double PanelTextButton::symbolSide() const { return m_symbol.isEmpty() ? 0 : Symbols::side(m_font.pixelSize()); }

QSizeF PanelTextButton::padding() const
{
    return m_look == Look::bordered ? QSizeF(Theme::usage.button.paddingX, Theme::usage.button.paddingY) : QSizeF(0, 0);
}

QSize PanelTextButton::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const double symbol = symbolSide();
    const double width = (symbol > 0 ? symbol + Theme::usage.backSpacing : 0) + metrics.horizontalAdvance(text());
    const double height = std::max(metrics.height(), symbol);
    // toSize() rounds to the nearest pixel and may round down, so one pixel is added: a bordered
    // text of 60.4 by 16 pads to 80.4 by 24, rounds to 80 by 24 and asks for 81 by 25.
    return (QSizeF(width, height) + 2 * padding()).toSize() + QSize(1, 1);
}

void PanelTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(rect());
    if (m_look == Look::bordered) {
        QPainterPath shape;
        // Half a pixel in, the one-pixel outline covers whole pixels and stays within the widget.
        const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(inner, Theme::usage.button.radius, Theme::usage.button.radius);
        painter.fillPath(shape, (isDown() ? Theme::usage.button.pressed : Theme::usage.button.fill).color());
        painter.setPen(QPen(Theme::usage.button.border.color(), 1));
        painter.drawPath(shape);
    }
    QRectF content = box.adjusted(padding().width(), padding().height(), -padding().width(), -padding().height());
    const double symbol = symbolSide();
    if (symbol > 0) {
        Symbols::draw(painter, m_symbol, QRectF(content.left(), content.center().y() - symbol / 2, symbol, symbol), m_color);
        // The text gets only what is left after the symbol and its gap, so a bordered label is
        // centred in that remainder and not in the whole button.
        content.setLeft(content.left() + symbol + Theme::usage.backSpacing);
    }
    painter.setFont(m_font);
    painter.setPen(m_color);
    const Qt::Alignment align = (m_look == Look::bordered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.drawText(content, align | Qt::TextSingleLine, text());
}
