#pragma once

#include <QDateTime>
#include <QString>

// How long ago (or until when) a moment is, in plain English words: "now", "5 minutes ago",
// "yesterday", "last week", "in 3 hours", "tomorrow". The largest whole unit that fits is named;
// one day, week, month or year before or after gets its own word. Pure.
namespace RelativeDate {

[[nodiscard]] QString text(const QDateTime& date, const QDateTime& now);

} // namespace RelativeDate
