#include "platform/Clock.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimerEvent>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace platform {

namespace {
Clock* g_installed = nullptr;
quint64 g_installs = 0;
// Shared by every scheduler the process makes, so a spent ticket never names a later call.
Clock::Ticket g_nextTicket = 1;

SystemClock& systemClock()
{
    static SystemClock clock;
    return clock;
}

using Steady = std::chrono::steady_clock;

// Every pending call waits on one timer, armed for the earliest: a timer object made, started and
// deleted for each call cost more than most of the calls themselves.
class Pending final : public QObject {
public:
    using QObject::QObject;

    Clock::Ticket add(Millis delay, const QObject* guard, std::function<void()> work)
    {
        const Clock::Ticket ticket = g_nextTicket++;
        const Millis bounded = std::clamp(delay, Millis{0}, Millis{std::numeric_limits<int>::max()});
        const Key key{Steady::now() + bounded, ticket};
        m_calls.emplace(key, Call{QPointer<const QObject>(guard), guard != nullptr, std::move(work)});
        m_keys.insert(ticket, key.first);
        arm();
        return ticket;
    }

    void cancel(Clock::Ticket ticket)
    {
        const auto found = m_keys.constFind(ticket);
        if (found == m_keys.constEnd()) {
            return;
        }
        m_calls.erase(Key{*found, ticket});
        m_keys.erase(found);
        arm();
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer) {
            QObject::timerEvent(event);
            return;
        }
        killTimer(m_timer);
        m_timer = 0;
        // Only calls scheduled before this wake-up run in it: one that schedules itself again with no delay
        // waits for the next, so the event loop still turns.
        const Clock::Ticket limit = g_nextTicket;
        while (!m_calls.empty() && m_calls.begin()->first.first <= Steady::now()
               && m_calls.begin()->first.second < limit) {
            const auto first = m_calls.begin();
            Call call = std::move(first->second);
            m_keys.remove(first->first.second);
            m_calls.erase(first);
            // Armed for the next one first, so that a call that runs an event loop does not hold up the rest.
            arm();
            if (!call.hasGuard || call.guard) {
                call.work();
            }
        }
        arm();
    }

private:
    // Tickets only grow, so calls due at the same moment run in the order they were scheduled.
    using Key = std::pair<Steady::time_point, Clock::Ticket>;
    struct Call {
        QPointer<const QObject> guard;
        bool hasGuard = false;
        std::function<void()> work;
    };

    void arm()
    {
        if (m_calls.empty()) {
            if (m_timer != 0) {
                killTimer(m_timer);
                m_timer = 0;
            }
            return;
        }
        const Steady::time_point earliest = m_calls.begin()->first.first;
        if (m_timer != 0 && m_armed == earliest) {
            return;
        }
        if (m_timer != 0) {
            killTimer(m_timer);
        }
        const auto wait = std::max(Millis{0}, std::chrono::ceil<Millis>(earliest - Steady::now()));
        m_timer = startTimer(static_cast<int>(wait.count()), Qt::PreciseTimer);
        m_armed = earliest;
    }

    std::map<Key, Call> m_calls;
    QHash<Clock::Ticket, Steady::time_point> m_keys;
    int m_timer = 0;
    Steady::time_point m_armed;
};

Pending& pending()
{
    // Owned by the application, so calls still waiting at exit end with it.
    static QPointer<Pending> shared;
    if (!shared) {
        shared = new Pending(QCoreApplication::instance());
    }
    return *shared;
}
} // namespace

Clock& Clock::shared() { return g_installed ? *g_installed : systemClock(); }

void Clock::install(Clock* clock)
{
    g_installed = clock;
    ++g_installs;
}

quint64 Clock::installation() { return g_installs; }

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

Clock::Ticket SystemClock::schedule(Millis delay, const QObject* guard, std::function<void()> work)
{
    return pending().add(delay, guard, std::move(work));
}

void SystemClock::cancel(Ticket ticket) { pending().cancel(ticket); }

} // namespace platform
