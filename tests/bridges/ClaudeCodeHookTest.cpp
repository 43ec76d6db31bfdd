#include "bridges/ClaudePermissionServer.h"
#include "bridges/ClaudePermissions.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

// The real Claude Code, offline: a local stand-in of the messages API asks for one Bash call, Claude Code
// runs the hook entry we install, and the built hook brings the request to our server.
namespace {

const char* const claudeCodeVersion = "2.1.346";
constexpr int bound = 300'000;  // against a hung run, never a timing assertion

// Claude Code installed once per build tree; nothing (and why) when it cannot be had.
QString installedClaudeCode(QString* reason)
{
    const QString cache = QDir::cleanPath(TestEnvironment::fakesDir() + "/../../claude-code-" + claudeCodeVersion);
    const QString program = cache + "/node_modules/.bin/claude";
    if (QFileInfo(program).isExecutable()) {
        return program;
    }
    const QString partial = cache + ".partial-" + QString::number(::getpid());
    QProcess npm;
    npm.start("npm", {"install", "--prefix", partial, "--no-audit", "--no-fund", "--loglevel=error",
                      QStringLiteral("@anthropic-ai/claude-code@") + claudeCodeVersion});
    if (!npm.waitForFinished(bound) || npm.exitStatus() != QProcess::NormalExit || npm.exitCode() != 0) {
        *reason = "Claude Code " + QString(claudeCodeVersion) + " could not be installed with npm: "
                + QString::fromLocal8Bit(npm.readAllStandardError()).trimmed().left(300) + npm.errorString();
        QDir(partial).removeRecursively();
        return {};
    }
    if (!QFileInfo::exists(cache) && !QDir().rename(partial, cache)) {
        *reason = "the Claude Code cache folder could not be made";
        return {};
    }
    QDir(partial).removeRecursively();
    return QFileInfo(program).isExecutable() ? program : QString();
}

QByteArray event(const QByteArray& type, const QJsonObject& data)
{
    return "event: " + type + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// One streamed reply: a Bash call while the conversation has no tool result yet, then a closing text.
LocalHttpServer::Response messagesReply(const LocalHttpServer::Request& request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    bool offersBash = false;
    for (const QJsonValue& tool : body.value("tools").toArray()) {
        offersBash = offersBash || tool.toObject().value("name").toString() == "Bash";
    }
    const bool answered = request.body.contains("\"tool_result\"");
    const bool callBash = offersBash && !answered;
    QJsonObject block{{"type", "text"}, {"text", ""}};
    QJsonObject delta{{"type", "text_delta"}, {"text", "done"}};
    if (callBash) {
        block = {{"type", "tool_use"}, {"id", "toolu_01"}, {"name", "Bash"}, {"input", QJsonObject()}};
        delta = {{"type", "input_json_delta"},
                 {"partial_json", R"j({"command": "echo hi > marker", "description": "Write the marker"})j"}};
    }
    QByteArray stream = event("message_start", {{"type", "message_start"},
                                                {"message", QJsonObject{{"id", "msg_01"}, {"type", "message"},
                                                                        {"role", "assistant"}, {"model", body.value("model")},
                                                                        {"content", QJsonArray()},
                                                                        {"stop_reason", QJsonValue::Null},
                                                                        {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 1}}}}}});
    stream += event("content_block_start", {{"type", "content_block_start"}, {"index", 0}, {"content_block", block}});
    stream += event("content_block_delta", {{"type", "content_block_delta"}, {"index", 0}, {"delta", delta}});
    stream += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
    stream += event("message_delta", {{"type", "message_delta"},
                                      {"delta", QJsonObject{{"stop_reason", callBash ? "tool_use" : "end_turn"}}},
                                      {"usage", QJsonObject{{"output_tokens", 5}}}});
    stream += event("message_stop", {{"type", "message_stop"}});
    return {200, stream, "text/event-stream"};
}

// Our entry, installed as the app installs it, but naming the built app rather than this test program.
void installHookOfBuiltApp()
{
    ASSERT_TRUE(ClaudePermissions::setInstalled(true).ok());
    QFile file(ClaudePermissions::settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray settings = file.readAll();
    file.close();
    const QByteArray ours = QJsonDocument(QJsonArray{ClaudePermissions::hookCommand().value()}).toJson(QJsonDocument::Compact);
    const QByteArray app = QJsonDocument(QJsonArray{ClaudePermissions::hookCommand(TestEnvironment::appPath())}).toJson(QJsonDocument::Compact);
    settings.replace(ours.mid(1, ours.size() - 2), app.mid(1, app.size() - 2));
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), settings);
    ASSERT_TRUE(ClaudePermissions::isInstalled());
}

class ClaudeCode final {
public:
    ClaudeCode(const QString& program, const QUrl& api)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ANTHROPIC_AUTH_TOKEN");
        environment.insert("ANTHROPIC_API_KEY", "sk-test-not-a-key");
        environment.insert("ANTHROPIC_BASE_URL", api.toString());
        environment.insert("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
        environment.insert("DISABLE_AUTOUPDATER", "1");
        QDir().mkpath(TestEnvironment::path("project"));
        m_process.setWorkingDirectory(TestEnvironment::path("project"));
        m_process.setProcessEnvironment(environment);
        m_process.start(program, {"-p", "Write the marker", "--permission-mode", "default"});
        m_process.closeWriteChannel();
    }
    ~ClaudeCode()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(bound);
        }
    }
    ClaudeCode(const ClaudeCode&) = delete;
    ClaudeCode& operator=(const ClaudeCode&) = delete;

    [[nodiscard]] bool finished()
    {
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, bound)
            && m_process.exitStatus() == QProcess::NormalExit;
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

TEST(ClaudeCodeHook, RealClaudeCodeAsksThroughTheInstalledHook)
{
    QString reason;
    const QString program = installedClaudeCode(&reason);
    if (program.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    LocalHttpServer api;
    api.setHandler(messagesReply);
    ClaudePermissionServer server;
    server.start();
    ASSERT_TRUE(server.isListening());
    installHookOfBuiltApp();
    const QString marker = TestEnvironment::path("project/marker");

    // Allowed: Claude Code runs the command.
    {
        ClaudeCode claude(program, api.url());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, bound))
            << claude.process().readAllStandardError().toStdString();
        const ClaudePermissionRequest request = server.requests().first();
        EXPECT_EQ(request.tool, "Bash");
        EXPECT_EQ(request.title, "Write the marker");
        EXPECT_EQ(request.detail, "echo hi > marker");
        EXPECT_EQ(request.sessionID.size(), 36);
        server.answer(request, ClaudePermissionAnswer::allow());
        ASSERT_TRUE(claude.finished());
        EXPECT_EQ(claude.process().exitCode(), 0) << claude.process().readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(marker));
    }

    // Denied with a message: the command does not run and Claude Code passes the message on.
    QFile::remove(marker);
    {
        ClaudeCode claude(program, api.url());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, bound));
        const qsizetype before = api.requests().size();
        server.answer(server.requests().first(), ClaudePermissionAnswer::deny("Use printf instead"));
        ASSERT_TRUE(claude.finished());
        EXPECT_FALSE(QFile::exists(marker));
        ASSERT_GT(api.requests().size(), before);
        EXPECT_TRUE(api.requests().last().body.contains("Use printf instead"));
    }
    server.stop();
}
