#include "ui/SheetLayer.h"

#include "ui/AgentOverlaySurface.h"
#include "ui/GlassSurface.h"
#include "ui/KeyboardEntry.h"
#include "ui/SheetWindow.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace {

constexpr int inset = 12;
constexpr Theme::Rgba scrim = Theme::palette.black.opacity(0.45);

} // namespace

SheetLayer::SheetLayer(QWidget* parent) : QWidget(parent)
{
    setProperty("conversationSheet", true);
    GlassSurface::standOverContent(*this);
    // Clicks on the dimmed content stop here: the sheet is modal.
    setAttribute(Qt::WA_NoMousePropagation);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Qt hands the focus on along the window's chain when the focused widget is disabled or hidden (a
    // sheet's button while it works), which would reach the composer behind the scrim.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { keepFocus(old, now); });
    hide();
}

SheetLayer::~SheetLayer()
{
    // The focus leaving this layer as it goes is no longer its to follow.
    disconnect(qApp, nullptr, this, nullptr);
    // The sheet's window is a child of the host: the host's events while it goes must not reach this filter,
    // nor the focus it hands on as it goes reach a layer half taken down.
    if (m_host) {
        m_host->removeEventFilter(this);
    }
    disconnect(qApp, nullptr, this, nullptr);
    delete m_window;
}

void SheetLayer::present(QWidget* sheet, Placement placement)
{
    if (sheet == m_sheet) {
        return;
    }
    // Where the keyboard goes back to when the sheet closes: the window's, unless another sheet held it.
    QWidget* focused = window()->focusWidget();
    if (focused && !isAncestorOf(focused)) {
        m_returnTo = focused;
    } else if (!m_sheet) {
        m_returnTo = nullptr;
    }
    release();
    m_sheet = sheet;
    if (!sheet) {
        hide();
        giveBack();
        return;
    }
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    if (placement == Placement::inside || fits(*sheet)) {
        sheet->setParent(this);
        place();
        sheet->show();
    } else {
        m_window = new SheetWindow(sheet, *this);
        connect(m_window, &SheetWindow::cancelled, this, &SheetLayer::cancelled);
        m_host = window();
        m_host->installEventFilter(this);
    }
    show();
    raise();
    showWindow();
    if (m_window) {
        setFocus(Qt::OtherFocusReason);  // the window's keys, passed on to the sheet
    }
    // Typing at once goes into the sheet's first field.
    KeyboardEntry::enter(*sheet);
}

void SheetLayer::dismiss()
{
    const bool hadWindow = m_window;
    release();
    hide();
    // The keyboard goes back to the window the sheet stood over.
    if (hadWindow && window()->isVisible()) {
        window()->activateWindow();
    }
    giveBack();
}

void SheetLayer::giveBack()
{
    const QPointer<QWidget> target = std::exchange(m_returnTo, nullptr);
    if (target && target->window() == window() && target->isVisible() && target->isEnabled()) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void SheetLayer::release()
{
    if (m_host) {
        m_host->removeEventFilter(this);
        m_host = nullptr;
    }
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();  // with the sheet in it
        m_window = nullptr;
    } else if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    m_sheet = nullptr;
}

QRect SheetLayer::room() const
{
    QRect room = rect().adjusted(inset, inset, -inset, -inset);
    if (m_top && m_top->isVisible() && m_top->parentWidget() == parentWidget()) {
        room.setTop(std::max(room.top(), m_top->geometry().bottom() + 1 + inset));
    }
    return room;
}

bool SheetLayer::fits(const QWidget& sheet, int more) const
{
    const QRect shown = room();
    const QSize wanted = SheetWindow::shownSize(sheet);
    return wanted.width() <= shown.width() && wanted.height() <= shown.height() + more;
}

void SheetLayer::showWindow()
{
    if (!m_window || !isVisible() || m_window->isVisible()) {
        return;
    }
    m_window->place();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// A sheet whose size hint or fixed size changes (a message that appears, a list that fills) asks its
// parent, the layer, to lay it out again: it is sized and centred anew.
bool SheetLayer::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest) {
        place();
    }
    if (m_window && (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride)) {
        QWidget* target = m_window->focusWidget() ? m_window->focusWidget() : m_window.data();
        QCoreApplication::sendEvent(target, event);
        return true;
    }
    return QWidget::event(event);
}

bool SheetLayer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == parentWidget() && type == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == m_host && m_window && (type == QEvent::Move || type == QEvent::Resize)) {
        m_window->place();
    }
    return QWidget::eventFilter(watched, event);
}

void SheetLayer::keepFocus(QWidget* old, QWidget* now)
{
    if (m_sheet && m_window && now && now != this && now->window() == window() && isVisible()) {
        setFocus(Qt::OtherFocusReason);  // the keys behind a sheet's own window go on to it
        return;
    }
    if (!m_sheet || m_window || !m_sheet->isVisible() || (now && isAncestorOf(now))) {
        return;
    }
    // Moved to the content, or dropped from the sheet while its window kept the keyboard.
    const bool behind = now ? now->window() == window() : old && isAncestorOf(old) && window()->isActiveWindow();
    if (behind) {
        m_sheet->setFocus(Qt::OtherFocusReason);
    }
}

void SheetLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SheetLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// The sheet's window goes and comes back with the conversation window, as a sheet does.
void SheetLayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showWindow();
}

void SheetLayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_window) {
        m_window->hide();
    }
}

// The sheet at its preferred size, never beyond the layer less a margin, centred as it is shown: a sheet
// of fixed size keeps it whatever it hints at.
void SheetLayer::place()
{
    if (!m_sheet || m_window) {
        return;
    }
    const QRect room = this->room();
    const QSize wanted = SheetWindow::shownSize(*m_sheet, room.width());
    m_sheet->resize(wanted.boundedTo(room.size()));
    QRect shown(QPoint(0, 0), m_sheet->size());
    shown.moveCenter(room.center());
    m_sheet->move(shown.topLeft());
    if (wanted.height() > room.height()) {
        emit cramped();
    }
}

// Only the pane behind dims: the window's clear margin around it stays clear.
void SheetLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPainterPath panes = AgentOverlaySurface::panesUnder(*this);
    if (panes.isEmpty()) {
        painter.fillRect(rect(), scrim.color());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(panes, scrim.color());
}
