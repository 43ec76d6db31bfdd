/*
 * Checks that a countdown shows at most two units, rounded down, and reads "0m" once the time has
 * passed: 90061 seconds is 1d 1h 1m 1s, shown as "1d 1h".
 */
#include "model/UsageWindow.h"

#include <gtest/gtest.h>

TEST(UsageWindow, Countdown)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "0m"},        {-500, "0m"},       {59, "0m"},          {119, "1m"},         {3599, "59m"},
                 {3600, "1h 0m"},  {86399, "23h 59m"}, {86400, "1d 0h"},    {90061, "1d 1h"},    {2 * 86400 + 3 * 3600 + 59, "2d 3h"}};
    for (const auto& sample : cases) {
        EXPECT_EQ(UsageWindow::countdown(now.addSecs(sample.seconds), now), QString(sample.text)) << sample.seconds;
    }
}
