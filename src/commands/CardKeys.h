#pragma once

#include "ui/KeyDownMonitor.h"

#include <QObject>

class QWidget;

// A card's key monitor: active exactly while the card is shown, taking the keys pressed anywhere in the
// card's window (the focus usually stays in the composer's field), as a guarded card: only while the card
// is in view, and no arrow or Return in its first half second there unless a click on it came first.
// Owned by the card.
class CardKeys final : public QObject {
    Q_OBJECT
public:
    CardKeys(QWidget& card, KeyDownMonitor::Handler handle);

    [[nodiscard]] KeyDownMonitor& monitor() { return m_monitor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_card;
    KeyDownMonitor m_monitor;
};
