#include "bridges/CodexLive.h"
#include "bridges/CodexLocalServer.h"
#include "hub/HerdrClient.h"

#include "support/AwaitTask.h"
#include "support/LocalHttpServer.h"
#include "support/RealCodex.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

// Against the real Codex app server, run offline with a local stand-in for its model service.

namespace {

constexpr int generousWaitMs = 60000;

// One streamed model reply: a single assistant message.
LocalHttpServer::Response modelReply(const LocalHttpServer::Request&)
{
    const QByteArray events[] = {
        R"({"type":"response.created","response":{"id":"resp_1"}})",
        R"({"type":"response.output_item.done","item":{"type":"message","role":"assistant","id":"msg_1",)"
        R"("content":[{"type":"output_text","text":"Hello from the mock model."}]}})",
        R"({"type":"response.completed","response":{"id":"resp_1","usage":{"input_tokens":1,)"
        R"("input_tokens_details":null,"output_tokens":1,"output_tokens_details":null,"total_tokens":2}}})",
    };
    QByteArray body;
    for (const QByteArray& event : events) {
        const QByteArray type = QJsonDocument::fromJson(event).object().value("type").toString().toUtf8();
        body += "event: " + type + "\ndata: " + event + "\n\n";
    }
    return {200, body, "text/event-stream"};
}

class CodexRealServer : public testing::Test {
protected:
    void SetUp() override
    {
        const auto found = RealCodex::program();
        if (!found) {
            GTEST_SKIP() << RealCodex::missing().toStdString();
        }
        program = *found;
        model.setHandler(modelReply);
        server = std::make_unique<RealCodex::AppServer>(program, model.url());
        ASSERT_TRUE(server->isReady()) << server->errorOutput().toStdString();
    }

    // Starts a conversation with one turn over a connection of the test's own; its id.
    QString startConversation()
    {
        auto opened = CodexLocalServer::Connection::open(CodexLocalServer::socketPath());
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().toStdString());
        if (!opened.ok()) {
            return {};
        }
        CodexLocalServer::Connection& connection = *opened.value();
        const auto started = connection.call("thread/start", {{"cwd", TestEnvironment::home()}});
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().toStdString());
        const QString id = started.ok() ? started->value("thread").toObject().value("id").toString() : QString();
        const auto turn = connection.call(
            "turn/start", {{"threadId", id}, {"input", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Say hello"}}}}});
        EXPECT_TRUE(turn.ok()) << (turn.ok() ? "" : turn.error().toStdString());
        return id;
    }

    QString program;
    LocalHttpServer model;
    std::unique_ptr<RealCodex::AppServer> server;
};

TEST_F(CodexRealServer, ALoadedConversationIsListedReadAndShownByTheHub)
{
    const QString id = startConversation();
    ASSERT_TRUE(CodexLocalServer::isConversationID(id)) << id.toStdString();

    HerdrClient hub;
    hub.restoreConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.codexAgents().isEmpty(); }, generousWaitMs))
        << hub.codexConnectionError().value_or("").toStdString();
    ASSERT_EQ(hub.codexAgents().size(), 1);
    const HerdrAgent row = hub.codexAgents().first();
    EXPECT_EQ(row.paneID, id);
    EXPECT_EQ(row.session, "codex-live");
    EXPECT_EQ(row.provider, "codex");
    EXPECT_EQ(row.transcriptReference, id);
    EXPECT_EQ(row.transcriptKind, "id");
    EXPECT_TRUE(row.context == TestEnvironment::home() || row.context == QDir(TestEnvironment::home()).canonicalPath())
        << row.context.toStdString();
    EXPECT_TRUE(QStringList({"idle", "working", "blocked"}).contains(row.state)) << row.state.toStdString();

    hub.select(row, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& transcript = hub.transcript();
            return std::any_of(transcript.cbegin(), transcript.cend(), [](const AgentTranscriptMessage& message) {
                return message.role == "assistant" && message.text == "Hello from the mock model.";
            });
        },
        generousWaitMs))
        << hub.transcriptNotice().value_or("").toStdString() << "\n"
        << server->errorOutput().toStdString();
    const AgentTranscriptMessage first = hub.transcript().first();
    EXPECT_EQ(first.role, "user");
    EXPECT_EQ(first.text, "Say hello");
    EXPECT_TRUE(first.timestamp.has_value());
}

TEST_F(CodexRealServer, QueueingRunsTheRealProgram)
{
    const QString id = startConversation();
    ASSERT_FALSE(id.isEmpty());
    // The conversation takes input once its turn is over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto rows = AwaitTask::result(CodexLive::list());
            return rows && rows->ok() && !rows->value().isEmpty() && rows->value().first().state == "idle";
        },
        generousWaitMs));

    const QString bin = TestEnvironment::path("bin");
    QDir().mkpath(bin);
    QFile::link(program, bin + "/codex");
    ScopedEnvironment environment;
    environment.set("PATH", bin + ":/usr/bin:/bin");
    const auto queued = AwaitTask::result(CodexLive::queue(id, "Then say goodbye"));
    ASSERT_TRUE(queued);
    EXPECT_TRUE(queued->ok()) << queued->error().toStdString();
}

} // namespace
