#include "local_agents/TerminalPrograms.h"

#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

QCoro::Task<> runInto(platform::ProcessRequest request, platform::CancelToken cancel,
                      std::shared_ptr<std::optional<Result<TerminalPrograms::Run>>> ran)
{
    *ran = co_await TerminalPrograms::run(std::move(request), std::move(cancel));
}

} // namespace

// A run called off while its program runs fails as work called off does, not as the terminal's own failure
// ("Couldn't type into tmux: unknown error").
TEST(TerminalPrograms, ARunCalledOffFailsAsCancelled)
{
    const QString started = TestEnvironment::path("started");
    platform::ProcessRequest request("/bin/sh", {"-c", "touch \"$1\"; exec sleep 60", "sh", started},
                                     QProcessEnvironment::systemEnvironment(), std::chrono::minutes(2));
    const platform::CancelToken cancel = platform::Cancellation::create();
    auto ran = std::make_shared<std::optional<Result<TerminalPrograms::Run>>>();
    runInto(std::move(request), cancel, ran);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(started); }, 60'000));
    EXPECT_FALSE(ran->has_value());
    cancel->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran->has_value(); }, 60'000));
    ASSERT_FALSE((*ran)->ok());
    EXPECT_EQ((*ran)->failure(), cancelledFailure());
}
