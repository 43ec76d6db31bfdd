#include "ui/KeyDownMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

namespace {

// The press a monitor is offering to its handle right now. The handle may switch on another monitor (a
// card opened by Return), which is installed ahead of it and would see that same press arrive next.
const QKeyEvent* s_deciding = nullptr;

} // namespace

KeyDownMonitor::KeyDownMonitor(QWidget* scope, Handler handle, QObject* parent)
    : QObject(parent), m_scope(scope), m_handle(std::move(handle))
{
}

KeyDownMonitor::~KeyDownMonitor()
{
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

void KeyDownMonitor::setActive(bool active)
{
    if (active == m_active || !qApp) {
        return;
    }
    m_active = active;
    if (active) {
        // A press already under way belongs to whoever took it: this monitor lets it pass.
        m_decided.reset();
        if (s_deciding) {
            m_decided = Decided{s_deciding->key(), int(s_deciding->modifiers()), s_deciding->timestamp(), false};
        }
        qApp->installEventFilter(this);
    } else if (!m_offering && (!m_decided || !m_decided->taken)) {
        qApp->removeEventFilter(this);
    }
    // Else `handle` switched the monitor off while taking a key at its shortcut override: it stays
    // until that press has come, so the press is still consumed.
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

bool KeyDownMonitor::inScope(const QWidget* receiver) const
{
    if (!m_scope || (receiver != m_scope && !m_scope->isAncestorOf(receiver))) {
        return false;  // isAncestorOf also stops at window borders
    }
    for (const QWidget* widget = receiver; widget && widget != m_scope; widget = widget->parentWidget()) {
        if (widget->property("conversationSheet").toBool()) {
            return false;
        }
    }
    return true;
}

bool KeyDownMonitor::repeatsOffer(QObject* watched, const QEvent* event)
{
    auto* widget = static_cast<QWidget*>(watched);
    if (event == m_offered && m_offeredTo && m_offeredTo != watched
        && widget->isAncestorOf(qobject_cast<QWidget*>(m_offeredTo.data()))) {
        return true;
    }
    m_offered = event;
    m_offeredTo = watched;
    return false;
}

bool KeyDownMonitor::offer(QKeyEvent& event)
{
    const std::optional<Key> mapped = key(event);
    if (mapped == Key::enter && event.isAutoRepeat()) {
        // A held Return chooses nothing: its first press already did what it meant, here or behind.
        return true;
    }
    return mapped && m_handle && m_handle(*mapped);
}

bool KeyDownMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType()
        || repeatsOffer(watched, event)) {
        return false;
    }
    auto& press = *static_cast<QKeyEvent*>(event);
    if (!m_active) {
        const bool pending = type == QEvent::KeyPress && m_decided && m_decided->key == press.key()
                             && m_decided->timestamp == press.timestamp();
        m_decided.reset();
        qApp->removeEventFilter(this);
        if (pending) {
            event->accept();
        }
        return pending;
    }
    if (m_decided && m_decided->key == press.key() && m_decided->modifiers == int(press.modifiers())
        && m_decided->timestamp == press.timestamp()) {
        // Its override already asked `handle`, or the press was under way when this monitor came.
        const bool taken = m_decided->taken;
        if (type == QEvent::KeyPress) {
            m_decided.reset();
        }
        if (taken) {
            event->accept();
        }
        return taken;
    }
    m_decided.reset();
    if (!inScope(static_cast<QWidget*>(watched))) {
        return false;
    }
    m_offering = true;
    const QKeyEvent* outer = std::exchange(s_deciding, &press);
    const bool taken = offer(press);
    s_deciding = outer;
    m_offering = false;
    if (type == QEvent::ShortcutOverride) {
        m_decided = Decided{press.key(), int(press.modifiers()), press.timestamp(), taken};
    }
    if (!m_active && (type != QEvent::ShortcutOverride || !taken)) {
        m_decided.reset();
        qApp->removeEventFilter(this);
    }
    if (taken) {
        event->accept();
    }
    return taken;
}
