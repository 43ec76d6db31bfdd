/*
 * Hands each stored callback out once, with the flag already set when it runs.
 */
#include "platform/Cancellation.h"

namespace platform {

void Cancellation::cancel()
{
    if (m_cancelled) {
        return;
    }
    m_cancelled = true;
    // Subscribers usually unsubscribe themselves while running.
    auto callbacks = std::move(m_callbacks);
    m_callbacks.clear();
    // Runs in subscription order from the local map, so unsubscribing a later callback here no
    // longer stops it.
    for (auto& [subscription, callback] : callbacks) {
        callback();
    }
}

Cancellation::Subscription Cancellation::subscribe(std::function<void()> callback)
{
    const Subscription subscription = m_next++;
    if (!m_cancelled) {
        m_callbacks.emplace(subscription, std::move(callback));
    }
    return subscription;
}

} // namespace platform
