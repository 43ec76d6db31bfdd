/*
 * Runs the usage loop on a manual clock to check its timing, its change signal and its end. The
 * Codex request, the set of agents in use, the catalogue and the check for installed programs are
 * handed in, so a test decides what each pass finds; Claude's usage comes from a file on disk.
 */
#include "hub/ProviderUsageLoop.h"

#include "platform/Clock.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

QCoro::Task<std::optional<ProviderUsage>> ready(std::optional<ProviderUsage> row) { co_return row; }

// A Codex app server that answers only after a second.
QCoro::Task<std::optional<ProviderUsage>> slow(std::optional<ProviderUsage> row)
{
    // The request stays pending until the test moves the clock, which leaves time to destroy the
    // loop in the middle of it.
    co_await platform::sleep(1s);
    co_return row;
}

const QList<ProviderUsageSources::CatalogueEntry> kLoopCatalogue{
    {"codex", "Codex", "codex", true},
    {"claude", "Claude Code", "claude", true},
};

struct FakeCodex {
    int calls = 0;
    std::optional<ProviderUsage> row;
};

// Both arguments are captured by reference: they must outlive the loop, and a test can change them
// between two passes.
ProviderUsageLoop::Sources sources(FakeCodex& codex, QSet<QString>& active)
{
    return ProviderUsageLoop::Sources{
        [&codex] {
            ++codex.calls;
            return ready(codex.row);
        },
        [&active] { return active; },
        kLoopCatalogue,
        [](const QString&) { return false; },
    };
}

} // namespace

TEST(ProviderUsageLoop, PassesEveryThirtySecondsAndAnnouncesOnlyChanges)
{
    ManualClock clock;
    FakeCodex codex;
    QSet<QString> active{"codex"};
    ProviderUsageLoop loop(sources(codex, active));
    QSignalSpy changed(&loop, &ProviderUsageLoop::rowsChanged);
    EXPECT_TRUE(loop.rows().isEmpty());

    loop.start();
    // A second start must not begin a second loop: the count stays at 1 here and reaches 2, not 3,
    // after thirty seconds.
    loop.start();
    EXPECT_EQ(codex.calls, 1);
    ASSERT_EQ(changed.size(), 1);
    // Codex is in use, so it gets a row although its request gave nothing; going from no rows to
    // this one counts as a change.
    const ProviderUsage emptyCodex{"codex", "Codex", std::nullopt, {}, std::nullopt};
    EXPECT_EQ(loop.rows(), QList<ProviderUsage>{emptyCodex});

    clock.advance(29s);
    EXPECT_EQ(codex.calls, 1);
    clock.advance(1s);
    EXPECT_EQ(codex.calls, 2);
    EXPECT_EQ(changed.size(), 1); // same rows, nothing announced

    // Claude Code comes into use and its usage file appears.
    active.insert("claude");
    TestEnvironment::writeFile(ProviderUsageSources::usageFilePath(),
                               R"({"rate_limits": {"five_hour": {"used_percentage": 50}}})");
    codex.row = ProviderUsage{"codex", "Codex", "Plus", {}, std::nullopt};
    clock.advance(30s);
    EXPECT_EQ(codex.calls, 3);
    ASSERT_EQ(changed.size(), 2);
    const auto rows = changed.last().at(0).value<QList<ProviderUsage>>();
    EXPECT_EQ(rows, loop.rows());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, "claude");
    EXPECT_EQ(rows[1], *codex.row);
}

TEST(ProviderUsageLoop, EndsWhenDestroyedEvenDuringTheCodexRequest)
{
    ManualClock clock;
    int calls = 0;
    QSet<QString> active{"codex"};
    auto loop = std::make_unique<ProviderUsageLoop>(ProviderUsageLoop::Sources{
        [&calls] {
            ++calls;
            return slow(ProviderUsage{"codex", "Codex", "Pro", {}, std::nullopt});
        },
        [&active] { return active; },
        kLoopCatalogue,
        {},
    });
    loop->start();
    EXPECT_EQ(calls, 1);
    // The request is still in its one-second sleep here. The two minutes that follow would cover
    // its answer and several further passes if the loop lived on.
    loop.reset();
    clock.advance(2min);
    EXPECT_EQ(calls, 1);
}
