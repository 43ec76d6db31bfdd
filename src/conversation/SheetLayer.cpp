/*
 * Covers its parent by setting its own geometry, following the parent's size through an event
 * filter, and centres the current sheet itself after each resize.
 */
#include "conversation/SheetLayer.h"

#include "conversation/ConversationTheme.h"

#include <QEvent>
#include <QPainter>

SheetLayer::SheetLayer(QWidget* parent) : QWidget(parent)
{
    setProperty("conversationSheet", true);
    hide();
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

void SheetLayer::present(QWidget* sheet)
{
    // Presenting the current sheet again keeps it.
    if (m_sheet && m_sheet != sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    m_sheet = sheet;
    if (sheet) {
        sheet->setParent(this);
        sheet->adjustSize();
        sheet->show();
    }
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    // Needed even after setGeometry: an unchanged size brings no resize event, and a new sheet
    // would stay off centre.
    place();
    show();
    raise();
    if (sheet) {
        sheet->setFocus();
    }
}

void SheetLayer::dismiss()
{
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    hide();
}

QWidget* SheetLayer::current() const { return m_sheet; }

bool SheetLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void SheetLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ConversationTheme::dialog.backdrop.color());
}

void SheetLayer::resizeEvent(QResizeEvent*) { place(); }

void SheetLayer::place()
{
    if (!m_sheet) {
        return;
    }
    const QSize size = m_sheet->size();
    // A layer 800 wide and a sheet 360 wide give x = 220; a sheet larger than the layer gets a
    // negative offset and overhangs both sides alike.
    m_sheet->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}
