/*
 * Suspends a coroutine until a clock timer fires or its cancel token is cancelled, whichever comes
 * first. Both callbacks share one heap state, whose resumed flag lets the first win and withdraw
 * the other.
 */
#include "platform/TaskHandle.h"

#include <QCoreApplication>

namespace platform {

TaskHandle::TaskHandle() : m_token(Cancellation::create()), m_finished(std::make_shared<bool>(false)) {}

TaskHandle::TaskHandle(CancelToken token) : m_token(std::move(token)), m_finished(std::make_shared<bool>(false)) {}

CancellableSleep TaskHandle::sleep(Millis delay) const { return CancellableSleep(m_token, delay); }

CancellableSleep::CancellableSleep(CancelToken token, Millis delay) : m_token(std::move(token)), m_delay(delay) {}

void CancellableSleep::await_suspend(std::coroutine_handle<> handle)
{
    m_state = std::make_shared<State>();
    // The callbacks own the state themselves, because the awaiter holding m_state can be destroyed
    // once the coroutine resumes.
    const auto state = m_state;
    const CancelToken token = m_token;
    state->ticket = Clock::shared().schedule(m_delay, nullptr, [state, token, handle] {
        if (state->resumed) {
            return;
        }
        state->resumed = true;
        state->completed = true;
        token->unsubscribe(state->subscription);
        handle.resume();
    });
    state->subscription = token->subscribe([state, handle] {
        if (state->resumed) {
            return;
        }
        // completed stays false on this path, so await_resume() returns false for a cancelled
        // sleep.
        state->resumed = true;
        Clock::shared().cancel(state->ticket);
        // Resumed from the event loop, so the canceller's own state is settled first.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    });
}

} // namespace platform
