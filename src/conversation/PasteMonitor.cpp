#include "conversation/PasteMonitor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>

PasteMonitor::PasteMonitor(QWidget* host, std::function<bool()> paste, QObject* parent)
    : QObject(parent), m_host(host), m_paste(std::move(paste))
{
    qApp->installEventFilter(this);
}

PasteMonitor::~PasteMonitor() { qApp->removeEventFilter(this); }

bool PasteMonitor::inHostWindow(const QObject* watched) const
{
    // Key presses reach the window's widget after its platform window; judging only widgets sees each once.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || !m_host || widget->window() != m_host->window()) {
        return false;
    }
    // A sheet over the window is modal: its Ctrl+V is its own.
    for (; widget; widget = widget->parentWidget()) {
        if (widget->property("conversationSheet").toBool()) {
            return false;
        }
    }
    return true;
}

bool PasteMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !inHostWindow(watched)) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::ControlModifier || key->key() != Qt::Key_V) {
        return false;
    }
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    if (clipboard && clipboard->hasText()) {
        return false;
    }
    return m_paste();
}
