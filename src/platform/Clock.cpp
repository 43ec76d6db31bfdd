#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace platform {

namespace {
Clock* g_installed = nullptr;
quint64 g_installs = 0;

SystemClock& systemClock()
{
    static SystemClock clock;
    return clock;
}

// Every scheduled call waits in one table served by one timer: a call costs no QObject of its own, and
// calls that fall due together run on one wake-up.
struct Pending {
    struct Call {
        Clock::Ticket ticket;
        QPointer<const QObject> guard;
        bool guarded;
        std::function<void()> work;
    };
    using Calls = std::multimap<qint64, Call>;  // by due time on a steady clock, then by scheduling order
    Calls calls;
    QHash<Clock::Ticket, Calls::iterator> byTicket;
    QPointer<QTimer> timer;
    qint64 armedFor = -1;
    Clock::Ticket next = 1;
};

Pending& pending()
{
    static Pending state;
    return state;
}

qint64 steadyNow()
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return origin.elapsed();
}

void arm();

void fire()
{
    Pending& state = pending();
    state.armedFor = -1;
    // What is due now runs; a call scheduled meanwhile waits for the next wake-up, even with no delay.
    const qint64 now = steadyNow();
    std::vector<Clock::Ticket> due;
    for (auto it = state.calls.begin(); it != state.calls.end() && it->first <= now; ++it) {
        due.push_back(it->second.ticket);
    }
    for (const Clock::Ticket ticket : due) {
        const auto found = state.byTicket.find(ticket);
        if (found == state.byTicket.end()) {
            continue;  // cancelled by an earlier call
        }
        Pending::Call call = std::move(found.value()->second);
        state.calls.erase(found.value());
        state.byTicket.erase(found);
        if (call.guarded && !call.guard) {
            continue;
        }
        call.work();
    }
    arm();
}

void arm()
{
    Pending& state = pending();
    if (state.calls.empty()) {
        if (state.timer) {
            state.timer->stop();
        }
        state.armedFor = -1;
        return;
    }
    const qint64 due = state.calls.begin()->first;
    if (!state.timer) {
        // Owned by the application, so calls still waiting at exit end with it.
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, fire);
        QObject::connect(timer, &QObject::destroyed, [] {
            Pending& gone = pending();
            gone.byTicket.clear();
            gone.calls.clear();
            gone.armedFor = -1;
        });
        state.timer = timer;
        state.armedFor = -1;
    }
    if (state.armedFor == due && state.timer->isActive()) {
        return;
    }
    state.armedFor = due;
    state.timer->start(int(std::clamp<qint64>(due - steadyNow(), 0, std::numeric_limits<int>::max())));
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
    Pending& state = pending();
    const Ticket ticket = state.next++;
    const qint64 due = steadyNow() + std::max<qint64>(0, delay.count());
    const auto it = state.calls.emplace(due, Pending::Call{ticket, guard, guard != nullptr, std::move(work)});
    state.byTicket.insert(ticket, it);
    arm();
    return ticket;
}

void SystemClock::cancel(Ticket ticket)
{
    Pending& state = pending();
    const auto found = state.byTicket.find(ticket);
    if (found == state.byTicket.end()) {
        return;
    }
    // Destroyed after it left the table, in case its destructor schedules or cancels.
    const Pending::Call call = std::move(found.value()->second);
    state.calls.erase(found.value());
    state.byTicket.erase(found);
    arm();
}

} // namespace platform
