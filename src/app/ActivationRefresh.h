#pragma once

#include <QDateTime>

// Becoming active refreshes the connections at most once a minute.
class ActivationRefresh final {
public:
    static constexpr qint64 intervalMs = 60'000;

    // True, remembering `now`, on the first activation and when more than a minute has passed since.
    [[nodiscard]] bool due(const QDateTime& now)
    {
        if (m_last.isValid() && m_last.msecsTo(now) <= intervalMs) {
            return false;
        }
        m_last = now;
        return true;
    }
    // When the connections were last refreshed; invalid before the first time.
    [[nodiscard]] const QDateTime& last() const { return m_last; }

private:
    QDateTime m_last;
};
