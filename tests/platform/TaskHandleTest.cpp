/*
 * Drives TaskHandle::sleep with a clock moved by hand and reads the result from a shared optional:
 * empty while the coroutine is suspended, true after a full sleep, false after a cancel.
 */
#include "platform/TaskHandle.h"

#include "support/ManualClock.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Handle and outcome are taken by value, so the suspended coroutine keeps its own copies.
QCoro::Task<> sleepOnce(platform::TaskHandle task, platform::Millis delay, std::shared_ptr<std::optional<bool>> outcome)
{
    const bool slept = co_await task.sleep(delay);
    *outcome = slept;
}

} // namespace

TEST(TaskHandle, SleepEndsByTimeOrByCancel)
{
    ManualClock clock;

    platform::TaskHandle full;
    auto fullOutcome = std::make_shared<std::optional<bool>>();
    sleepOnce(full, 2s, fullOutcome);
    clock.advance(1999ms);
    EXPECT_FALSE(fullOutcome->has_value());
    clock.advance(1ms);
    EXPECT_EQ(*fullOutcome, true);

    platform::TaskHandle cancelled;
    auto cancelledOutcome = std::make_shared<std::optional<bool>>();
    sleepOnce(cancelled, 2s, cancelledOutcome);
    cancelled.cancel();
    EXPECT_FALSE(cancelledOutcome->has_value());  // resumed from the event loop, not inside cancel()
    EXPECT_EQ(clock.pendingCount(), 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(*cancelledOutcome, false);

    auto lateOutcome = std::make_shared<std::optional<bool>>();
    // On a handle already cancelled, sleep gives false at once, with no turn of the event loop.
    sleepOnce(cancelled, 2s, lateOutcome);
    EXPECT_EQ(*lateOutcome, false);
    EXPECT_TRUE(platform::TaskHandle(cancelled) == cancelled);
    EXPECT_FALSE(platform::TaskHandle() == cancelled);
}
