#include "ui/FrameTicker.h"

#include "platform/WindowSystem.h"

FrameTicker& FrameTicker::shared()
{
    // Plain data only (no QObject of its own), so outliving the application is harmless.
    static FrameTicker ticker;
    return ticker;
}

FrameTicker::Subscription FrameTicker::subscribe(platform::Millis period, const QObject* guard,
                                                 std::function<void()> frame)
{
    // Subscriptions whose guard went away never fire again; forget them.
    std::erase_if(m_entries, [](const auto& item) { return item.second.guarded && !item.second.guard; });
    const Subscription subscription = m_next++;
    m_entries.emplace(subscription, Entry{std::max(period, platform::Millis(1)), guard, guard != nullptr,
                                          std::move(frame), 0});
    schedule(subscription);
    return subscription;
}

void FrameTicker::unsubscribe(Subscription subscription)
{
    const auto it = m_entries.find(subscription);
    if (it == m_entries.end()) {
        return;
    }
    platform::Clock::shared().cancel(it->second.ticket);
    m_entries.erase(it);
}

void FrameTicker::schedule(Subscription subscription)
{
    Entry& entry = m_entries.at(subscription);
    entry.ticket = platform::Clock::shared().schedule(entry.period, entry.guard.data(),
                                                      [this, subscription] { fire(subscription); });
}

void FrameTicker::fire(Subscription subscription)
{
    auto it = m_entries.find(subscription);
    if (it == m_entries.end()) {
        return;
    }
    if (it->second.guarded && !it->second.guard) {
        m_entries.erase(it);
        return;
    }
    // The frame may unsubscribe itself (or anything else), so copy it and look the entry up again after.
    const std::function<void()> frame = it->second.frame;
    frame();
    if (m_entries.contains(subscription)) {
        schedule(subscription);
    }
}

bool FrameTicker::reduceMotion() const { return m_windows && m_windows->reduceMotion(); }

void FrameTicker::setWindowSystem(const platform::WindowSystem* windows) { m_windows = windows; }
