#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// A cancellation flag shared between the owner of some work and the work itself. The owner calls
// cancel(); the work tests isCancelled() after each wait, and waits that subscribe end early. cancel()
// and subscriptions are main thread only; isCancelled() may also be asked from a worker thread, so that
// background work stops early on the same token.
class Cancellation final {
public:
    using Subscription = quint64;

    [[nodiscard]] static std::shared_ptr<Cancellation> create() { return std::make_shared<Cancellation>(); }

    // Sets the flag once and runs every subscriber once; later calls do nothing.
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }

    // `callback` runs at the first cancel(), unless unsubscribed before. Not called when already cancelled.
    Subscription subscribe(std::function<void()> callback);
    void unsubscribe(Subscription subscription) { m_callbacks.erase(subscription); }

private:
    std::atomic_bool m_cancelled = false;
    Subscription m_next = 1;
    std::map<Subscription, std::function<void()>> m_callbacks;
};

// Absent means "never cancelled".
using CancelToken = std::shared_ptr<Cancellation>;

[[nodiscard]] inline bool isCancelled(const CancelToken& token) { return token && token->isCancelled(); }

} // namespace platform
