#pragma once

#include "platform/Clock.h"

#include <QPointer>

#include <functional>
#include <map>

namespace platform {
class WindowSystem;
}

// The app's one source of animation frames and its one reader of Reduce Motion. Every subscription is
// served by one wake-up on the shared platform::Clock (so tests drive animations with the manual clock),
// and nothing is scheduled while no animation runs. Main thread only.
class FrameTicker final {
public:
    using Subscription = quint64;

    [[nodiscard]] static FrameTicker& shared();

    // Calls `frame` every `period`, the first time one period from now, until `unsubscribe` or until
    // `guard` (when given) is destroyed.
    Subscription subscribe(platform::Millis period, const QObject* guard, std::function<void()> frame);
    // Stops a subscription; unknown or ended ones are ignored. Safe inside its own frame.
    void unsubscribe(Subscription subscription);
    [[nodiscard]] bool isActive(Subscription subscription) const { return m_entries.contains(subscription); }

    // The window system's Reduce Motion setting, read afresh; off while no window system is set.
    [[nodiscard]] bool reduceMotion() const;
    // The shell hands over its window system at launch (tests their fake); nullptr forgets it.
    void setWindowSystem(const platform::WindowSystem* windows);

private:
    struct Entry {
        platform::Millis period;
        QPointer<const QObject> guard;
        bool guarded = false;
        std::function<void()> frame;
        qint64 due = 0;  // msecs since the epoch on the shared clock
    };
    struct Wake {
        bool armed = false;
        quint64 installation = 0;  // of the clock the wake waits on
        platform::Clock::Ticket ticket = 0;
        qint64 due = 0;
    };

    void forgetGone();
    void tick(quint64 wake);
    // Keeps the one wake-up at the earliest due frame, or none when nothing is subscribed.
    void arm();
    void disarm();

    std::map<Subscription, Entry> m_entries;
    Subscription m_next = 1;
    Wake m_wake;
    quint64 m_wakes = 0;
    bool m_ticking = false;
    QPointer<const platform::WindowSystem> m_windows;
};
