#include "conversation/SheetLayer.h"

#include "rail/Theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int inset = 12;
constexpr Theme::Rgba scrim = Theme::palette.black.opacity(0.45);

} // namespace

SheetLayer::SheetLayer(QWidget* parent) : QWidget(parent)
{
    setProperty("conversationSheet", true);
    // Clicks on the dimmed content stop here: the sheet is modal.
    setAttribute(Qt::WA_NoMousePropagation);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    hide();
}

void SheetLayer::present(QWidget* sheet)
{
    if (sheet == m_sheet) {
        return;
    }
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    m_sheet = sheet;
    if (!sheet) {
        hide();
        return;
    }
    sheet->setParent(this);
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    place();
    sheet->show();
    show();
    raise();
    sheet->setFocus(Qt::OtherFocusReason);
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

bool SheetLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void SheetLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SheetLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// The sheet at its preferred size, never beyond the layer less a margin, centred.
void SheetLayer::place()
{
    if (!m_sheet) {
        return;
    }
    const QRect room = rect().adjusted(inset, inset, -inset, -inset);
    QSize size = m_sheet->sizeHint().expandedTo(m_sheet->minimumSizeHint()).boundedTo(room.size());
    if (m_sheet->hasHeightForWidth()) {
        size.setHeight(std::min(m_sheet->heightForWidth(size.width()), room.height()));
    }
    QRect box(QPoint(0, 0), size);
    box.moveCenter(room.center());
    m_sheet->setGeometry(box);
}

void SheetLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), scrim.color());
}
