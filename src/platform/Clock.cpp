#include "platform/Clock.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

namespace platform {

namespace {
Clock* g_installed = nullptr;
quint64 g_installs = 0;

SystemClock& systemClock()
{
    static SystemClock clock;
    return clock;
}

struct PendingTimers {
    QHash<Clock::Ticket, QPointer<QTimer>> timers;
    Clock::Ticket next = 1;
};

PendingTimers& pending()
{
    static PendingTimers state;
    return state;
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
    auto& state = pending();
    const Ticket ticket = state.next++;
    // Owned by the application, so a call still waiting at exit ends with it.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<const QObject> guarded(guard);
    const bool hasGuard = guard != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticket, guarded, hasGuard, work = std::move(work)] {
        pending().timers.remove(ticket);
        timer->deleteLater();
        if (hasGuard && !guarded) {
            return;
        }
        work();
    });
    state.timers.insert(ticket, timer);
    timer->start(std::max<qint64>(0, delay.count()));
    return ticket;
}

void SystemClock::cancel(Ticket ticket)
{
    const auto timer = pending().timers.take(ticket);
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace platform
