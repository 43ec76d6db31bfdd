#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <functional>

namespace platform {

using Millis = std::chrono::milliseconds;

// The one source of time and of delayed work. Every fixed wait of the app (throttles, debounces,
// polling periods, time-outs) goes through it, so tests can advance time instead of sleeping.
class Clock {
public:
    using Ticket = quint64;

    virtual ~Clock() = default;

    // Wall-clock now.
    [[nodiscard]] virtual QDateTime now() const = 0;

    // Runs `work` once on the main thread after `delay`, unless cancelled first or `guard` (when given) is gone.
    virtual Ticket schedule(Millis delay, const QObject* guard, std::function<void()> work) = 0;

    // Drops a scheduled call; unknown or spent tickets are ignored.
    virtual void cancel(Ticket ticket) = 0;

    // The clock in use: the system clock unless a test installed another.
    static Clock& shared();
    // Tests only: installs `clock` (not owned); nullptr restores the system clock.
    static void install(Clock* clock);
    // Changes with every install, so a holder of a ticket can tell that its clock was replaced.
    [[nodiscard]] static quint64 installation();
};

// Real time, on QTimer.
class SystemClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override;
    Ticket schedule(Millis delay, const QObject* guard, std::function<void()> work) override;
    void cancel(Ticket ticket) override;
};

// co_await platform::sleep(d): resumes on the main thread after `d` of the shared clock.
// The coroutine always resumes; re-check owner, generation and cancellation afterwards.
struct SleepAwaiter {
    Millis delay;
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        Clock::shared().schedule(delay, nullptr, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

[[nodiscard]] inline SleepAwaiter sleep(Millis delay) { return SleepAwaiter{delay}; }

inline QDateTime now() { return Clock::shared().now(); }

} // namespace platform
