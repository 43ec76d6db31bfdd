/*
 * Puts window lengths and times left into short words, counting in whole minutes.
 */
#include "model/UsageWindow.h"

#include <algorithm>

namespace {

constexpr int weekMinutes = 10080;
constexpr int hourMinutes = 60;
constexpr int dayMinutes = 1440;

} // namespace

QString UsageWindow::period(std::optional<int> minutes)
{
    if (!minutes) {
        return QStringLiteral("current window");
    }
    // Tested before the hour case, since 10080 divides by 60 and would read "168h window".
    if (*minutes == weekMinutes) {
        return QStringLiteral("this week");
    }
    if (*minutes % hourMinutes == 0) {
        return QString::number(*minutes / hourMinutes) + QStringLiteral("h window");
    }
    return QString::number(*minutes) + QStringLiteral("m window");
}

QString UsageWindow::countdown(const QDateTime& to, const QDateTime& now)
{
    // Part minutes are dropped, so 59 seconds left gives "0m".
    const qint64 minutes = std::max<qint64>(0, now.msecsTo(to) / 60'000);
    // 3075 minutes give "2d 3h": the 15 minutes beyond the last full hour are dropped.
    if (minutes >= dayMinutes) {
        return QString::number(minutes / dayMinutes) + QStringLiteral("d ")
            + QString::number(minutes % dayMinutes / hourMinutes) + 'h';
    }
    if (minutes >= hourMinutes) {
        return QString::number(minutes / hourMinutes) + QStringLiteral("h ") + QString::number(minutes % hourMinutes)
            + 'm';
    }
    return QString::number(minutes) + 'm';
}
