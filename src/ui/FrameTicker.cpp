#include "ui/FrameTicker.h"

#include "platform/WindowSystem.h"

#include <algorithm>
#include <vector>

namespace {
qint64 nowMs() { return platform::now().toMSecsSinceEpoch(); }
}

FrameTicker& FrameTicker::shared()
{
    // Plain data only (no QObject of its own), so outliving the application is harmless.
    static FrameTicker ticker;
    return ticker;
}

FrameTicker::Subscription FrameTicker::subscribe(platform::Millis period, const QObject* guard,
                                                 std::function<void()> frame)
{
    forgetGone();
    const Subscription subscription = m_next++;
    const platform::Millis step = std::max(period, platform::Millis(1));
    m_entries.emplace(subscription, Entry{step, guard, guard != nullptr, std::move(frame), nowMs() + step.count()});
    arm();
    return subscription;
}

void FrameTicker::unsubscribe(Subscription subscription)
{
    if (m_entries.erase(subscription) != 0) {
        arm();
    }
}

void FrameTicker::forgetGone()
{
    // Subscriptions whose guard went away never fire again.
    std::erase_if(m_entries, [](const auto& item) { return item.second.guarded && !item.second.guard; });
}

void FrameTicker::tick(quint64 wake)
{
    if (wake != m_wakes) {
        return;  // a wake that was replaced but could not be cancelled
    }
    m_wake = {};
    forgetGone();
    const qint64 now = nowMs();
    std::vector<Subscription> due;
    for (const auto& [subscription, entry] : m_entries) {
        if (entry.due <= now) {
            due.push_back(subscription);
        }
    }
    // Frames may subscribe, unsubscribe or end their guard, so each is looked up again before it runs.
    m_ticking = true;
    for (const Subscription subscription : due) {
        const auto it = m_entries.find(subscription);
        if (it == m_entries.end() || (it->second.guarded && !it->second.guard)) {
            continue;
        }
        it->second.due = now + it->second.period.count();
        const std::function<void()> frame = it->second.frame;
        frame();
    }
    m_ticking = false;
    forgetGone();
    arm();
}

void FrameTicker::arm()
{
    if (m_ticking) {
        return;  // the tick arms once its frames are done
    }
    if (m_entries.empty()) {
        disarm();
        return;
    }
    const auto earliest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
        return a.second.due < b.second.due;
    });
    const qint64 due = earliest->second.due;
    // A wake on a clock that tests have since replaced will never come.
    if (m_wake.armed && m_wake.installation == platform::Clock::installation() && m_wake.due == due) {
        return;
    }
    disarm();
    const quint64 wake = ++m_wakes;
    const platform::Millis delay(std::max<qint64>(0, due - nowMs()));
    m_wake = Wake{true, platform::Clock::installation(),
                  platform::Clock::shared().schedule(delay, nullptr, [this, wake] { tick(wake); }), due};
}

void FrameTicker::disarm()
{
    if (m_wake.armed && m_wake.installation == platform::Clock::installation()) {
        platform::Clock::shared().cancel(m_wake.ticket);
    }
    m_wake = {};
}

bool FrameTicker::reduceMotion() const { return m_windows && m_windows->reduceMotion(); }

void FrameTicker::setWindowSystem(const platform::WindowSystem* windows) { m_windows = windows; }
