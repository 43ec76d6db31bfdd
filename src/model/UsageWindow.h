#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One rate-limit window of a provider's allowance. Its identity is its title.
struct UsageWindow {
    // "Session", "Weekly", "Current", …; for a further Codex limit followed by " · " and the limit's label.
    QString title;
    // Percent of the allowance left, 0 to 100.
    int remaining = 0;
    std::optional<QDateTime> resetsAt;
    // The window's length: 300 for the five-hour window, 10080 for the weekly one; nothing when not given
    // and for the windows of further Codex limits.
    std::optional<int> minutes;

    [[nodiscard]] const QString& id() const { return title; }
    // A window length's name: "current window", "this week", "<h>h window" or "<m>m window".
    [[nodiscard]] static QString period(std::optional<int> minutes);
    // "45m", "5h 12m" or "2d 3h" until `to`; a moment past gives "0m".
    [[nodiscard]] static QString countdown(const QDateTime& to, const QDateTime& now);
    bool operator==(const UsageWindow&) const = default;
};
