#pragma once

#include "platform/Clock.h"

#include <QPointer>

#include <functional>
#include <map>

namespace platform {
class WindowSystem;
}

// The app's one source of animation frames and its one reader of Reduce Motion. Frames come from the
// shared platform::Clock, so tests drive animations with the manual clock. Main thread only.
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
        platform::Clock::Ticket ticket = 0;
    };

    void schedule(Subscription subscription);
    void fire(Subscription subscription);

    std::map<Subscription, Entry> m_entries;
    Subscription m_next = 1;
    QPointer<const platform::WindowSystem> m_windows;
};
