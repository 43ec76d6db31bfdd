/*
 * Checks the English wording of a date relative to a fixed now, so the results don't depend on the
 * day the test runs.
 */
#include "commands/RelativeDate.h"

#include <gtest/gtest.h>

TEST(RelativeDate, NamesTheLargestWholeUnit)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    const std::pair<qint64, const char*> cases[] = {
        {0, "now"},
        {1, "1 second ago"},
        {59, "59 seconds ago"},
        {60, "1 minute ago"},
        {5 * 60 + 30, "5 minutes ago"},
        {3600, "1 hour ago"},
        {23 * 3600 + 59 * 60, "23 hours ago"},
        {86400, "yesterday"},
        {2 * 86400, "2 days ago"},
        {7 * 86400, "last week"},
        {20 * 86400, "2 weeks ago"},
        {31 * 86400, "last month"},
        {200 * 86400, "6 months ago"},
        {400 * 86400, "last year"},
        {3 * 365 * 86400, "3 years ago"},
        {-90, "in 1 minute"},
        {-3 * 3600, "in 3 hours"},
        {-86400, "tomorrow"},
        {-8 * 86400, "next week"},
    };
    for (const auto& [secondsAgo, text] : cases) {
        // The offset is subtracted, so positive counts lie in the past: -90 gives a date 90
        // seconds ahead, "in 1 minute" with the rest dropped.
        EXPECT_EQ(RelativeDate::text(now.addSecs(-secondsAgo), now), QString::fromLatin1(text)) << secondsAgo;
    }
}
