#include "commands/CardKeys.h"

#include <QEvent>
#include <QWidget>

CardKeys::CardKeys(QWidget& card, KeyDownMonitor::Handler handle)
    : QObject(&card), m_card(card), m_monitor(nullptr, std::move(handle))
{
    // Like every card, it takes keys only in view, and no arrow or Return in its first moments there.
    m_monitor.guard(&card);
    card.installEventFilter(this);
    if (card.isVisible()) {
        m_monitor.setScope(card.window());
        m_monitor.setActive(true);
    }
}

bool CardKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_card && event->type() == QEvent::Show) {
        m_monitor.setScope(m_card.window());
        m_monitor.setActive(true);
    } else if (watched == &m_card && event->type() == QEvent::Hide) {
        m_monitor.setActive(false);
    }
    return false;
}
