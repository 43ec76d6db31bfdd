#include "commands/RelativeDate.h"

#include <array>
#include <cstdlib>

namespace RelativeDate {

namespace {

struct Unit {
    qint64 seconds;
    const char* name;
    const char* previous;  // the word for exactly one unit ago; null for none
    const char* next;      // the word for exactly one unit ahead
};

// Largest first. A month is taken as 30 days and a year as 365: the words are approximate by nature.
constexpr std::array<Unit, 7> units{{
    {365 * 86400, "year", "last year", "next year"},
    {30 * 86400, "month", "last month", "next month"},
    {7 * 86400, "week", "last week", "next week"},
    {86400, "day", "yesterday", "tomorrow"},
    {3600, "hour", nullptr, nullptr},
    {60, "minute", nullptr, nullptr},
    {1, "second", nullptr, nullptr},
}};

} // namespace

QString text(const QDateTime& date, const QDateTime& now)
{
    const qint64 elapsed = date.secsTo(now);
    const bool past = elapsed >= 0;
    const qint64 span = std::llabs(elapsed);
    for (const Unit& unit : units) {
        const qint64 count = span / unit.seconds;
        if (count == 0) {
            continue;
        }
        if (count == 1 && unit.previous) {
            return QString::fromLatin1(past ? unit.previous : unit.next);
        }
        const QString amount = QString::number(count) + QLatin1Char(' ') + QLatin1String(unit.name) +
                               (count == 1 ? QString() : QStringLiteral("s"));
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

} // namespace RelativeDate
