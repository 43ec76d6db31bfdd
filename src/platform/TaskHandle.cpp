#include "platform/TaskHandle.h"

namespace platform {

struct TaskHandle::State {
    bool cancelled = false;
    bool finished = false;
    Clock::Ticket ticket = 0;
    std::coroutine_handle<> sleeper;
};

TaskHandle::TaskHandle() : m_state(std::make_shared<State>()) {}

void TaskHandle::cancel() const
{
    m_state->cancelled = true;
    if (!m_state->sleeper) {
        return;
    }
    Clock::shared().cancel(m_state->ticket);
    const auto sleeper = std::exchange(m_state->sleeper, {});
    m_state->ticket = 0;
    sleeper.resume();
}

bool TaskHandle::isCancelled() const { return m_state->cancelled; }

void TaskHandle::markFinished() const { m_state->finished = true; }

bool TaskHandle::isFinished() const { return m_state->finished; }

CancellableSleep TaskHandle::sleep(Millis delay) const { return CancellableSleep(m_state, delay); }

CancellableSleep::CancellableSleep(std::shared_ptr<TaskHandle::State> state, Millis delay)
    : m_state(std::move(state)), m_delay(delay)
{
}

bool CancellableSleep::await_ready() const noexcept { return m_state->cancelled; }

void CancellableSleep::await_suspend(std::coroutine_handle<> handle)
{
    m_state->sleeper = handle;
    // The awaiter lives in the suspended coroutine's frame, so `this` is valid until the resume.
    m_state->ticket = Clock::shared().schedule(m_delay, nullptr, [state = m_state, this] {
        if (!state->sleeper) {
            return;
        }
        const auto sleeper = std::exchange(state->sleeper, {});
        state->ticket = 0;
        m_completed = true;
        sleeper.resume();
    });
}

} // namespace platform
