/*
 * Suspends a coroutine until a descriptor is ready, a time-out passes or a token is cancelled,
 * whichever comes first. await_suspend() arms the three triggers, and all of them end in settle(),
 * which keeps the first outcome, disarms the rest and queues the resumption on the application's
 * event loop. The shared state outlives the awaiter where needed, and the descriptor is watched
 * but not closed here.
 */
#include "platform/FdWait.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace platform {

struct FdWait::State : std::enable_shared_from_this<FdWait::State> {
    int fd = -1;
    Direction direction = Direction::Read;
    std::optional<Millis> timeout;
    CancelToken cancel;

    std::coroutine_handle<> handle;
    std::unique_ptr<QSocketNotifier> notifier;
    Clock* clock = nullptr;
    Clock::Ticket ticket = 0;
    std::optional<Cancellation::Subscription> subscription;
    std::optional<Outcome> outcome;

    void settle(Outcome result)
    {
        if (outcome) {
            return;
        }
        outcome = result;
        // Only disabled here: this may run inside the notifier's own signal.
        if (notifier) {
            notifier->setEnabled(false);
        }
        // A ticket means something only to the clock that issued it. If another clock was
        // installed since, the old one may be gone, so its pointer is compared but not used.
        if (clock && clock == &Clock::shared()) {
            clock->cancel(ticket);
        }
        clock = nullptr;
        if (subscription && cancel) {
            cancel->unsubscribe(*subscription);
        }
        subscription.reset();
        // Queued so that the coroutine does not run inside the notifier's signal, the clock's
        // callback or the cancellation. The captured pointer keeps the state alive until the
        // resumed code returns control, and the notifier can be deleted by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = shared_from_this()] {
                self->notifier.reset();
                const auto resume = std::exchange(self->handle, {});
                resume.resume();
            },
            Qt::QueuedConnection);
    }
};

FdWait::FdWait(int fd, Direction direction, std::optional<Millis> timeout, CancelToken cancel)
    : m_state(std::make_shared<State>())
{
    m_state->fd = fd;
    m_state->direction = direction;
    m_state->timeout = timeout;
    m_state->cancel = std::move(cancel);
    if (isCancelled(m_state->cancel)) {
        // An outcome set here makes await_ready() true, so the coroutine carries on without
        // suspending and no trigger is armed.
        m_state->outcome = Outcome::Cancelled;
    }
}

bool FdWait::await_ready() const noexcept { return m_state->outcome.has_value(); }

void FdWait::await_suspend(std::coroutine_handle<> handle)
{
    State& state = *m_state;
    state.handle = handle;
    // Triggers hold weak references, so one that fires after the state is gone does nothing, and
    // none of them keeps the state alive.
    const std::weak_ptr<State> weak = m_state;

    const auto type = state.direction == Direction::Read ? QSocketNotifier::Read : QSocketNotifier::Write;
    state.notifier = std::make_unique<QSocketNotifier>(state.fd, type);
    QObject::connect(state.notifier.get(), &QSocketNotifier::activated, state.notifier.get(), [weak] {
        if (const auto self = weak.lock()) {
            self->settle(Outcome::Ready);
        }
    });
    if (state.timeout) {
        state.clock = &Clock::shared();
        state.ticket = state.clock->schedule(*state.timeout, nullptr, [weak] {
            if (const auto self = weak.lock()) {
                self->settle(Outcome::TimedOut);
            }
        });
    }
    if (state.cancel) {
        state.subscription = state.cancel->subscribe([weak] {
            if (const auto self = weak.lock()) {
                self->settle(Outcome::Cancelled);
            }
        });
    }
}

FdWait::Outcome FdWait::await_resume() const noexcept { return m_state->outcome.value_or(Outcome::Cancelled); }

} // namespace platform
