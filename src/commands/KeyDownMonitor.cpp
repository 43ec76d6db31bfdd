/*
 * Filters the whole application's events while active and turns key presses into the handler's few
 * keys. A true answer from the handler ends the press here, a false one lets it travel on. The
 * last press and its first receiver are remembered, so that its way up through the parents is not
 * offered again.
 */
#include "commands/KeyDownMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

KeyDownMonitor::KeyDownMonitor(Handler handle, QObject* parent) : QObject(parent), m_handle(std::move(handle)) {}

KeyDownMonitor::~KeyDownMonitor() { setActive(false); }

void KeyDownMonitor::setActive(bool active)
{
    // The destructor comes through here too, possibly after the application object is gone.
    if (active == m_active || !qApp) {
        return;
    }
    m_active = active;
    if (active) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

std::optional<KeyDownMonitor::Key> KeyDownMonitor::key(const QKeyEvent& event)
{
    const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
    switch (event.key()) {
    case Qt::Key_Up:
        return Key::up;
    case Qt::Key_Down:
        return Key::down;
    case Qt::Key_Tab:
        return shift ? std::nullopt : std::optional(Key::tab);
    case Qt::Key_Escape:
        return Key::escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return shift ? std::nullopt : std::optional(Key::enter);
    default:
        return std::nullopt;
    }
}

bool KeyDownMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        // The event is only compared by address, and a later press may reuse that address, so the
        // release forgets it.
        m_offered = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    // The same press delivered again to an ancestor of the widget it was offered to is its propagation.
    auto* widget = static_cast<QWidget*>(watched);
    if (event == m_offered && m_offeredTo && m_offeredTo != watched && widget->isAncestorOf(qobject_cast<QWidget*>(m_offeredTo.data()))) {
        return false;
    }
    m_offered = event;
    m_offeredTo = watched;
    const std::optional<Key> mapped = key(*static_cast<QKeyEvent*>(event));
    if (!mapped || !m_handle) {
        return false;
    }
    if (m_handle(*mapped)) {
        event->accept();
        return true;
    }
    return false;
}
