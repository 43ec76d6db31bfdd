#pragma once

#include "platform/Cancellation.h"
#include "platform/Clock.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace platform {

// co_await FdWait(fd, ...): waits on the event loop, without blocking a thread, until `fd` is ready
// for the direction, `timeout` of the shared clock has passed, or `cancel` fires; whichever comes
// first. Resumes on the main thread from a queued call, never from inside the notifier, the clock or
// cancel(), so the waiter may free the descriptor and its owner right away. Readiness may be spurious:
// the caller retries a non-blocking call. The descriptor must stay open while the wait is pending.
class FdWait final {
public:
    enum class Direction { Read, Write };
    enum class Outcome { Ready, TimedOut, Cancelled };

    FdWait(int fd, Direction direction, std::optional<Millis> timeout, CancelToken cancel);

    [[nodiscard]] bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    [[nodiscard]] Outcome await_resume() const noexcept;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
