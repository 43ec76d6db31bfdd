#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int clockBound = 60'000;

} // namespace

// Calls run once each, by deadline and then in the order they were scheduled; a cancelled call and one
// whose guard is gone do not run, and cancelling a spent or unknown ticket changes nothing. The deadlines
// are real time: a round whose scheduling took longer than the gap between them says nothing of the
// order, so it is tried again.
TEST(SystemClock, RunsEachCallOnceByDeadlineThenOrder)
{
    constexpr auto gap = 100ms;
    for (int round = 0; round < 5; ++round) {
        platform::SystemClock clock;
        QStringList ran;
        const auto record = [&](const QString& name) { return [&ran, name] { ran.append(name); }; };
        QElapsedTimer scheduling;
        scheduling.start();
        clock.schedule(3 * gap, nullptr, record("last"));
        clock.schedule(0ms, nullptr, record("first"));
        clock.schedule(-5ms, nullptr, record("second"));
        const platform::Clock::Ticket cancelled = clock.schedule(0ms, nullptr, record("cancelled"));
        auto guard = std::make_unique<QObject>();
        clock.schedule(0ms, guard.get(), record("guard gone"));
        clock.schedule(2 * gap, nullptr, record("third"));
        const bool intime = scheduling.elapsed() < gap.count();
        clock.cancel(cancelled);
        clock.cancel(0);
        guard.reset();

        ASSERT_TRUE(QTest::qWaitFor([&] { return ran.contains("last"); }, clockBound));
        clock.cancel(cancelled);
        const platform::Clock::Ticket spent = clock.schedule(0ms, nullptr, record("again"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran.contains("again"); }, clockBound));
        clock.cancel(spent);
        if (intime) {
            EXPECT_EQ(ran, QStringList({"first", "second", "third", "last", "again"}));
            return;
        }
    }
    GTEST_SKIP() << "the machine was too busy to schedule five calls within " << gap.count() << " ms";
}

// A call that runs an event loop of its own (a modal dialog, say) must not hold up the calls after it.
TEST(SystemClock, ACallRunningAnEventLoopDoesNotHoldUpTheOthers)
{
    platform::SystemClock clock;
    bool innerRan = false;
    bool innerRanInsideOuter = false;
    bool outerDone = false;
    clock.schedule(0ms, nullptr, [&] {
        QEventLoop loop;
        clock.schedule(0ms, nullptr, [&] {
            innerRan = true;
            loop.quit();
        });
        QTimer::singleShot(clockBound, &loop, &QEventLoop::quit);
        if (!innerRan) {
            loop.exec();
        }
        innerRanInsideOuter = innerRan;
        outerDone = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outerDone; }, 2 * clockBound));
    EXPECT_TRUE(innerRanInsideOuter);
}

// A call that schedules itself again with no delay waits for the next turn of the event loop, so other
// events still get their turn between its runs.
TEST(SystemClock, ACallSchedulingItselfWithNoDelayLetsTheEventLoopTurn)
{
    platform::SystemClock clock;
    constexpr int most = 100'000;
    int runs = 0;
    bool otherRan = false;
    std::function<void()> again = [&] {
        if (runs == 0) {
            QTimer::singleShot(0, [&] { otherRan = true; });
        }
        if (!otherRan && ++runs < most) {
            clock.schedule(0ms, nullptr, again);
        }
    };
    clock.schedule(0ms, nullptr, again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherRan; }, clockBound));
    EXPECT_LT(runs, most);
}
