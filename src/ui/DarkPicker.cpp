#include "ui/DarkPicker.h"

#include "ui/FocusRing.h"
#include "ui/LineField.h"
#include "ui/OverlayPalette.h"
#include "ui/PanelScrollArea.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

namespace {

QString pickerColour(Theme::Rgba color) { return color.color().name(QColor::HexArgb); }

// The stock picker, its frame and chevron painted around what its style sheet draws.
class PickerBox final : public QComboBox {
public:
    PickerBox(const QFont& font, const Theme::PickerLook& look, QWidget* parent);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Theme::PickerLook m_look;
};

PickerBox::PickerBox(const QFont& font, const Theme::PickerLook& look, QWidget* parent) : QComboBox(parent), m_look(look)
{
    // The style sheet's item rules reach the list only through a styled delegate.
    setItemDelegate(new QStyledItemDelegate(this));
    // The sheet draws no frame (paintEvent paints it, smoothed as the buttons are): the border's width
    // joins the padding, so the value stays where the frame leaves room for it.
    const double edge = look.borderWidth;
    // The list opens below or above the picker, as tall as its entries up to the usual rows and the
    // screen, not over it from the screen's top to its foot (the desktop style's menu-like list).
    const QString rules =
        QStringLiteral("QComboBox { combobox-popup: 0; background: transparent; color: %1; border: none; padding: %2px %3px %2px %4px; }"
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
                         " QComboBox QAbstractItemView::item { background: transparent; padding: %7px %8px; }"
                         " QComboBox QAbstractItemView::item:selected { background: %5; color: %6; }")
              .arg(pickerColour(look.listFill), pickerColour(look.text))
              .arg(look.borderWidth)
              .arg(pickerColour(look.listBorder), pickerColour(look.highlight), pickerColour(look.highlightedText))
              .arg(look.itemPaddingY)
              .arg(look.itemPaddingX);
    setStyleSheet(rules);
    setFont(font);
    // Hovering lightens the painted fill.
    setAttribute(Qt::WA_Hover);
    // Reached by Tab alone, as the kit's buttons are: a click opens the list and leaves the keyboard where it
    // was, and the wheel over it scrolls its form.
    setFocusPolicy(Qt::TabFocus);
    // The list is a window of its own, which inherits nothing: its frame and bar take the dark palette,
    // its bar the overlays' thin indicator.
    OverlayPalette::apply(*view()->window());
    // The list was made with the desktop style's menu-like list, which scrolls by arrow strips: its bar
    // shows as needed once it opens beside the picker.
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view()->verticalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet());
}

void PickerBox::showPopup()
{
    QComboBox::showPopup();
    // The style sheet's list is as wide as the picker less its padding: as wide as the picker, on the screen.
    QWidget& list = *view()->window();
    if (list.isVisible() && list.width() < width()) {
        QRect placed(list.x(), list.y(), width(), list.height());
        if (const QScreen* shown = screen()) {
            const QRect room = shown->availableGeometry();
            placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        }
        list.setGeometry(placed);
    }
}

void PickerBox::keyPressEvent(QKeyEvent* event)
{
    // A closed picker changes its value only through its list: a key that would step to another value
    // unseen (the arrows, Page Up and Down, Home and End) opens the list on it, where the arrows then move
    // and Return picks; typed letters choose nothing.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        showPopup();
        return;
    default:
        break;
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint() && event->key() != Qt::Key_Space) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void PickerBox::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls what the picker stands in; it never turns the value unseen.
    event->ignore();
}

void PickerBox::paintEvent(QPaintEvent* event)
{
    {
        QPainter frame(this);
        const bool hovered = isEnabled() && underMouse();
        LineField::paintFrame(frame, QRectF(rect()), m_look.radius, (hovered ? m_look.hovered : m_look.fill).color(),
                              (isEnabled() ? m_look.border : m_look.disabled).color(), m_look.borderWidth);
    }
    QComboBox::paintEvent(event);
    QPainter painter(this);
    if (FocusRing::shown(*this)) {
        FocusRing::paintInside(painter, QRectF(rect()), m_look.radius);
    }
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

} // namespace

DarkPicker::DarkPicker(const QFont& font, QWidget* parent, const Theme::PickerLook& look)
    : QWidget(parent), m_box(new PickerBox(font, look, this))
{
    // The picker fills the widget: the widget is what layouts place, and its size is the picker's.
    auto* fill = new QHBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_box);
    setSizePolicy(m_box->sizePolicy());
    m_box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(m_box->focusPolicy());
    setFocusProxy(m_box);
    setFont(font);
    if (look.height > 0) {
        setFixedHeight(int(look.height));
    }
    connect(m_box, &QComboBox::activated, this, &DarkPicker::activated);
    connect(m_box, &QComboBox::currentIndexChanged, this, &DarkPicker::currentIndexChanged);
    connect(m_box, &QComboBox::textActivated, this, &DarkPicker::textActivated);
}

void DarkPicker::addItem(const QString& text, const QVariant& data) { m_box->addItem(text, data); }

void DarkPicker::addItems(const QStringList& texts) { m_box->addItems(texts); }

void DarkPicker::clear() { m_box->clear(); }

int DarkPicker::count() const { return m_box->count(); }

QString DarkPicker::itemText(int index) const { return m_box->itemText(index); }

QVariant DarkPicker::itemData(int index) const { return m_box->itemData(index); }

int DarkPicker::findData(const QVariant& data) const { return m_box->findData(data); }

int DarkPicker::currentIndex() const { return m_box->currentIndex(); }

void DarkPicker::setCurrentIndex(int index) { m_box->setCurrentIndex(index); }

QVariant DarkPicker::currentData() const { return m_box->currentData(); }

void DarkPicker::setAccessibleName(const QString& name)
{
    QWidget::setAccessibleName(name);
    m_box->setAccessibleName(name);
}
