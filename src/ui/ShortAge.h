#pragma once

#include <QDateTime>
#include <QString>

// The compact age of `date` seen from `now`: "now" under a minute (and for a date in the future), then
// whole minutes "59m", hours "23h" or days "30d", truncated. Pure; any thread.
[[nodiscard]] QString shortAge(const QDateTime& date, const QDateTime& now);
