#include "ui/DarkPicker.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QStyledItemDelegate>

namespace {

QString pickerColour(Theme::Rgba color) { return color.color().name(QColor::HexArgb); }

} // namespace

DarkPicker::DarkPicker(QWidget* parent, const Theme::PickerLook& look) : QComboBox(parent), m_look(look)
{
    // The style sheet's item rules reach the list only through a styled delegate.
    setItemDelegate(new QStyledItemDelegate(this));
    const QString rules =
        QStringLiteral("QComboBox { background: %1; color: %2; border: %3px solid %4; border-radius: %5px; "
                       "padding: %6px %7px %6px %8px; }"
                       " QComboBox:hover { background: %9; }"
                       " QComboBox:disabled { color: %10; border-color: %10; }"
                       " QComboBox::drop-down { width: 0px; border: none; }"
                       " QComboBox::down-arrow { image: none; width: 0px; height: 0px; }")
            .arg(pickerColour(look.fill), pickerColour(look.text))
            .arg(look.borderWidth)
            .arg(pickerColour(look.border))
            .arg(look.radius)
            .arg(look.paddingY)
            .arg(look.paddingX + look.chevronWidth + look.paddingX)
            .arg(look.paddingX)
            .arg(pickerColour(look.hovered), pickerColour(look.disabled))
        + QStringLiteral(" QComboBox QAbstractItemView { background: %1; color: %2; border: %3px solid %4; "
                         "selection-background-color: %5; selection-color: %6; outline: none; }"
                         " QComboBox QAbstractItemView::item { padding: %7px %8px; }")
              .arg(pickerColour(look.listFill), pickerColour(look.text))
              .arg(look.borderWidth)
              .arg(pickerColour(look.listBorder), pickerColour(look.highlight), pickerColour(look.highlightedText))
              .arg(look.itemPaddingY)
              .arg(look.itemPaddingX);
    setStyleSheet(rules);
    if (look.height > 0) {
        setFixedHeight(int(look.height));
    }
}

void DarkPicker::paintEvent(QPaintEvent* event)
{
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
