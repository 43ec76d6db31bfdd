#include "ui/ShortAge.h"

#include <cmath>

QString shortAge(const QDateTime& date, const QDateTime& now)
{
    const double seconds = double(date.msecsTo(now)) / 1000.0;
    if (std::isnan(seconds) || seconds < 60) {
        return QStringLiteral("now");
    }
    struct Unit {
        double seconds;
        char suffix;
    };
    // Largest unit first; an interval is shown in the largest unit it fills.
    static constexpr Unit units[] = {{86400, 'd'}, {3600, 'h'}, {60, 'm'}};
    for (const Unit& unit : units) {
        if (seconds >= unit.seconds) {
            return QString::number(qint64(seconds / unit.seconds)) + QLatin1Char(unit.suffix);
        }
    }
    return QStringLiteral("now");
}
