#pragma once

#include "platform/Clock.h"

#include <QObject>

#include <functional>
#include <optional>

// One piece of work waiting on the shared clock that a newer request replaces or that is cancelled.
// Main thread only.
class DelayedTask final {
public:
    DelayedTask() = default;
    ~DelayedTask() { cancel(); }
    DelayedTask(const DelayedTask&) = delete;
    DelayedTask& operator=(const DelayedTask&) = delete;

    // Runs `work` after `delay` unless cancelled or replaced first, or `guard` is gone; replaces any waiting work.
    void start(platform::Millis delay, const QObject* guard, std::function<void()> work)
    {
        cancel();
        m_ticket = platform::Clock::shared().schedule(delay, guard, [this, work = std::move(work)] {
            m_ticket.reset();
            work();
        });
    }
    // Drops the waiting work, if any.
    void cancel()
    {
        if (m_ticket) {
            platform::Clock::shared().cancel(*m_ticket);
            m_ticket.reset();
        }
    }
    [[nodiscard]] bool isWaiting() const { return m_ticket.has_value(); }

private:
    std::optional<platform::Clock::Ticket> m_ticket;
};
