#pragma once

#include "platform/EventClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

// The window system's clock as a test sets it: installed while alive, the one before it back after. `press` sends a key as X would,
// stamped with a time of the test's choosing: its shortcut override, then the press itself. A held key
// comes as a release and a press of one stamp.
class ManualEventClock final : public platform::EventClock {
public:
    explicit ManualEventClock(quint32 start = 100000) : m_now(start), m_before(EventClock::install(this)) {}
    ~ManualEventClock() override { EventClock::install(m_before); }
    ManualEventClock(const ManualEventClock&) = delete;
    ManualEventClock& operator=(const ManualEventClock&) = delete;

    std::optional<quint32> now() override { return m_now; }
    void set(quint32 now) { m_now = now; }

    // Sends `key` to `target`, pressed at `stamp`.
    static void press(QWidget& target, Qt::Key key, quint32 stamp, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QString text = key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r") : QString();
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text);
        override.setTimestamp(stamp);
        QApplication::sendEvent(&target, &override);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        press.setTimestamp(stamp);
        QApplication::sendEvent(&target, &press);
    }
    static void release(QWidget& target, Qt::Key key, quint32 stamp)
    {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        release.setTimestamp(stamp);
        QApplication::sendEvent(&target, &release);
    }

private:
    quint32 m_now;
    EventClock* m_before;
};
