#pragma once

#include "platform/Clock.h"

#include <map>
#include <optional>
#include <utility>

// The moment a manual clock starts at, and the "now" of tests that give it to the code themselves.
inline const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

// A clock that stands still until the test advances it. Installs itself as the shared clock while alive.
class ManualClock final : public platform::Clock {
public:
    explicit ManualClock(QDateTime start = kNow);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    [[nodiscard]] QDateTime now() const override { return m_now; }
    Ticket schedule(platform::Millis delay, const QObject* guard, std::function<void()> work) override;
    void cancel(Ticket ticket) override;

    // Moves time forward by `step`, running every call that falls due on the way, in due order.
    void advance(platform::Millis step);
    // Sets the wall clock without running anything.
    void setNow(const QDateTime& now) { m_now = now; }
    // Number of calls still waiting.
    [[nodiscard]] std::size_t pendingCount() const { return m_calls.size(); }
    // When the earliest waiting call falls due; nothing when none waits.
    [[nodiscard]] std::optional<QDateTime> nextDue() const
    {
        if (m_calls.empty()) {
            return std::nullopt;
        }
        return QDateTime::fromMSecsSinceEpoch(m_calls.begin()->first.first, Qt::UTC);
    }

private:
    struct Call {
        QPointer<const QObject> guard;
        bool hasGuard = false;
        std::function<void()> work;
    };
    QDateTime m_now;
    // Ordered by due time, then by scheduling order.
    std::map<std::pair<qint64, Ticket>, Call> m_calls;
    Ticket m_next = 1;
};
