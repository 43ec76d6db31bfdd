/*
 * Holds delayed calls in a map sorted by due time and ticket, and runs them on the caller's stack
 * when a test advances time. Work may schedule or cancel further calls, since each entry leaves
 * the map before it runs.
 */
#include "support/ManualClock.h"

#include <QCoreApplication>

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) { platform::Clock::install(this); }

ManualClock::~ManualClock()
{
    // Whatever still waits on this clock (a loop asleep when its owner went away) runs now, so that
    // each waiting coroutine sees its owner gone and ends, instead of staying suspended for good.
    constexpr int bound = 100000;
    // The bound ends the loop even when work keeps scheduling itself again.
    for (int i = 0; i < bound && !m_calls.empty(); ++i) {
        auto node = m_calls.extract(m_calls.begin());
        m_now = QDateTime::fromMSecsSinceEpoch(node.key().first, Qt::UTC);
        if (!node.mapped().hasGuard || node.mapped().guard) {
            node.mapped().work();
        }
    }
    platform::Clock::install(nullptr);
}

platform::Clock::Ticket ManualClock::schedule(platform::Millis delay, const QObject* guard, std::function<void()> work)
{
    const Ticket ticket = m_next++;
    // A negative delay counts as zero, yet the work still waits for the next advance.
    const qint64 due = m_now.toMSecsSinceEpoch() + std::max<qint64>(0, delay.count());
    m_calls.emplace(std::make_pair(due, ticket), Call{guard, guard != nullptr, std::move(work)});
    return ticket;
}

void ManualClock::cancel(Ticket ticket)
{
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
        if (it->first.second == ticket) {
            m_calls.erase(it);
            return;
        }
    }
}

void ManualClock::advance(platform::Millis step)
{
    const qint64 target = m_now.toMSecsSinceEpoch() + step.count();
    while (!m_calls.empty() && m_calls.begin()->first.first <= target) {
        auto node = m_calls.extract(m_calls.begin());
        m_now = QDateTime::fromMSecsSinceEpoch(node.key().first, Qt::UTC);
        // A guard destroyed since scheduling reads as null and its work is dropped; work scheduled
        // without one still runs.
        if (!node.mapped().hasGuard || node.mapped().guard) {
            node.mapped().work();
        }
        // Lets queued events schedule follow-up calls before the next due time is chosen: in a
        // step of 250 ms, work run at 100 may add a call for 200 that still runs.
        QCoreApplication::processEvents();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(target, Qt::UTC);
}
