#include "ui/DarkPicker.h"

#include "ui/LineField.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QStyledItemDelegate>

namespace {

QString pickerColour(Theme::Rgba color) { return color.color().name(QColor::HexArgb); }

} // namespace

DarkPicker::DarkPicker(const QFont& font, QWidget* parent, const Theme::PickerLook& look)
    : QComboBox(parent), m_look(look)
{
    // The style sheet's item rules reach the list only through a styled delegate.
    setItemDelegate(new QStyledItemDelegate(this));
    // The sheet draws no frame (paintEvent paints it, smoothed as the buttons are): the border's width
    // joins the padding, so the value stays where the frame leaves room for it.
    const double edge = look.borderWidth;
    const QString rules =
        QStringLiteral("QComboBox { background: transparent; color: %1; border: none; padding: %2px %3px %2px %4px; }"
                       " QComboBox:disabled { color: %5; }"
                       " QComboBox::drop-down { width: 0px; border: none; }"
                       " QComboBox::down-arrow { image: none; width: 0px; height: 0px; }")
            .arg(pickerColour(look.text))
            .arg(look.paddingY + edge)
            .arg(look.paddingX + look.chevronWidth + look.paddingX + edge)
            .arg(look.paddingX + edge)
            .arg(pickerColour(look.disabled))
        + QStringLiteral(" QComboBox QAbstractItemView { background: %1; color: %2; border: %3px solid %4; "
                         "selection-background-color: %5; selection-color: %6; outline: none; }"
                         " QComboBox QAbstractItemView::item { padding: %7px %8px; }")
              .arg(pickerColour(look.listFill), pickerColour(look.text))
              .arg(look.borderWidth)
              .arg(pickerColour(look.listBorder), pickerColour(look.highlight), pickerColour(look.highlightedText))
              .arg(look.itemPaddingY)
              .arg(look.itemPaddingX);
    setStyleSheet(rules);
    setFont(font);
    // Hovering lightens the painted fill.
    setAttribute(Qt::WA_Hover);
    if (look.height > 0) {
        setFixedHeight(int(look.height));
    }
}

void DarkPicker::paintEvent(QPaintEvent* event)
{
    {
        QPainter frame(this);
        const bool hovered = isEnabled() && underMouse();
        LineField::paintFrame(frame, QRectF(rect()), m_look.radius, (hovered ? m_look.hovered : m_look.fill).color(),
                              (isEnabled() ? m_look.border : m_look.disabled).color(), m_look.borderWidth);
    }
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen((isEnabled() ? m_look.chevron : m_look.disabled).color(), m_look.chevronStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const QRectF box(rect());
    const double right = box.right() - m_look.borderWidth - m_look.paddingX;
    const double left = right - m_look.chevronWidth;
    const double top = box.center().y() - m_look.chevronHeight / 2;
    const double bottom = top + m_look.chevronHeight;
    painter.drawPolyline(QPolygonF{{QPointF(left, top), QPointF((left + right) / 2, bottom), QPointF(right, top)}});
}
