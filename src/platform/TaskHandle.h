#pragma once

#include "platform/Clock.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace platform {

class CancellableSleep;

// A handle on a long-running main-thread task. Copies share one state: any holder may cancel, the task
// tests isCancelled() after every wait. Cancelling also ends a sleep of the task at once.
class TaskHandle {
public:
    TaskHandle();

    // Marks the task cancelled and resumes its pending sleep, if any, right away (on the caller's stack).
    void cancel() const;
    [[nodiscard]] bool isCancelled() const;

    // The task calls this when it ends; a finished task may still be held (and counted) by its owner.
    void markFinished() const;
    [[nodiscard]] bool isFinished() const;

    // co_await handle.sleep(d): resumes after `d` of the shared clock and yields true, or yields false
    // as soon as the task is cancelled (at once when it already is).
    [[nodiscard]] CancellableSleep sleep(Millis delay) const;

    // Two handles are equal when they are copies of one task.
    bool operator==(const TaskHandle& other) const { return m_state == other.m_state; }

    struct State;

private:
    std::shared_ptr<State> m_state;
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
    CancellableSleep(std::shared_ptr<TaskHandle::State> state, Millis delay);
    [[nodiscard]] bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    [[nodiscard]] bool await_resume() const noexcept { return m_completed; }

private:
    std::shared_ptr<TaskHandle::State> m_state;
    Millis m_delay;
    bool m_completed = false;
};

} // namespace platform
