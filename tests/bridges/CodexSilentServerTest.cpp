#include "bridges/CodexConversationReader.h"
#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexLive.h"
#include "bridges/CodexLocalServer.h"

#include "support/AwaitTask.h"
#include "support/CodexThreadIds.h"
#include "support/FakeCodexServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

using namespace CodexThreadIds;

namespace {

template <typename T>
QCoro::Task<QString> outcome(QCoro::Task<Result<T>> work)
{
    const Result<T> result = co_await std::move(work);
    co_return result.ok() ? QStringLiteral("succeeded") : result.error();
}

QCoro::Task<QString> listLive(platform::CancelToken cancel) { return outcome(CodexLive::list(std::move(cancel))); }
QCoro::Task<QString> readUsage(platform::CancelToken cancel)
{
    return outcome(CodexLocalServer::usage(std::move(cancel)));
}
QCoro::Task<QString> readConversation(platform::CancelToken cancel)
{
    return outcome(CodexConversationReader::shared()->read(U1, std::move(cancel)));
}
QCoro::Task<QString> callServer(platform::CancelToken cancel)
{
    return outcome(CodexDailyAPI::call("thread/read", {{"threadId", U1}}, CodexLocalServer::socketPath(),
                                       std::move(cancel)));
}

} // namespace

// A server that takes the connection and never answers its handshake. Each piece of work on the socket
// ends as soon as its owner cancels it (the quit cancels them all and then waits for their threads), not
// at the socket's time-out, which fails with "Codex connection closed or timed out." instead.
TEST(CodexSilentServer, CancellingEndsEveryWaitOnTheSocketAtOnce)
{
    FakeCodexServer server(CodexLocalServer::socketPath());
    std::atomic_int handshakes{0};
    server.setHandshake([&handshakes](const QByteArray&) {
        ++handshakes;
        return QByteArray();
    });
    const struct {
        const char* name;
        QCoro::Task<QString> (*start)(platform::CancelToken);
    } cases[] = {
        {"live conversations", &listLive},
        {"usage", &readUsage},
        {"conversation reading", &readConversation},
        {"daily controls call", &callServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = handshakes.load();
        const platform::CancelToken cancel = platform::Cancellation::create();
        const auto result = std::make_shared<std::optional<QString>>();
        [](QCoro::Task<QString> work, std::shared_ptr<std::optional<QString>> slot) -> QCoro::Task<> {
            *slot = co_await std::move(work);
        }(c.start(cancel), result);
        // The upgrade request has arrived: the client now waits for the reply that never comes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return handshakes.load() > before; }, 60'000));
        EXPECT_FALSE(*result);
        cancel->cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 60'000));
        const QString failure = **result;
        EXPECT_TRUE(failure == "Codex history request timed out."
                    || failure == "Codex history request exceeded its time or size limit.")
            << failure.toStdString();
    }
}
