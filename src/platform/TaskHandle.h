#pragma once

#include "platform/Cancellation.h"
#include "platform/Clock.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace platform {

class CancellableSleep;

// A handle on a long-running main-thread task. Copies share one state: any holder may cancel, the task
// tests isCancelled() after every wait. Cancelling also ends a sleep of the task early.
class TaskHandle {
public:
    TaskHandle();
    // A handle on work cancelled through an existing token (one shared by several tasks).
    explicit TaskHandle(CancelToken token);

    void cancel() const { m_token->cancel(); }
    [[nodiscard]] bool isCancelled() const { return m_token->isCancelled(); }
    // For calls that take a cancel token (socket reads, event streams).
    [[nodiscard]] const CancelToken& token() const { return m_token; }

    // The task calls this when it ends; a finished task may still be held (and counted) by its owner.
    void markFinished() const { *m_finished = true; }
    [[nodiscard]] bool isFinished() const { return *m_finished; }

    // co_await handle.sleep(d): yields true after `d` of the shared clock, or false once the task is
    // cancelled (at once when it already is; else from a queued call, never inside cancel()).
    [[nodiscard]] CancellableSleep sleep(Millis delay) const;

    // Two handles are equal when they are copies of one task.
    bool operator==(const TaskHandle& other) const { return m_token == other.m_token; }

private:
    CancelToken m_token;
    std::shared_ptr<bool> m_finished;
};

// Cancels the task held in `slot`, if any, and empties the slot.
inline void cancelAndClear(std::optional<TaskHandle>& slot)
{
    if (slot) {
        slot->cancel();
    }
    slot.reset();
}

class CancellableSleep {
public:
    CancellableSleep(CancelToken token, Millis delay);
    [[nodiscard]] bool await_ready() const noexcept { return m_token->isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    [[nodiscard]] bool await_resume() const noexcept { return m_state && m_state->completed; }

private:
    struct State {
        bool completed = false;
        bool resumed = false;
        Clock::Ticket ticket = 0;
        Cancellation::Subscription subscription = 0;
    };
    CancelToken m_token;
    Millis m_delay;
    std::shared_ptr<State> m_state;
};

} // namespace platform
