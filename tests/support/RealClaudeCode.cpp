/*
 * Lets tests run the real Claude Code against a scripted model. The reply functions look at each
 * request's offered tools and earlier tool results, then stream either one tool call or a closing
 * text, which drives the program through a call and its answer. The rest finds or installs the
 * program, puts the permission hook in its settings, and starts it in tmux or as a plain child
 * process. Both ways of starting use the same project folder and a fake key, and take the API's
 * address from the caller.
 */
#include "support/RealClaudeCode.h"

#include "bridges/ClaudePermissions.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>


#include <algorithm>

namespace RealClaudeCode {

namespace {

// One server-sent event. The blank line ends it, and compact JSON keeps the data on a single line,
// as one "data:" field needs.
QByteArray event(const QByteArray& type, const QJsonObject& data)
{
    return "event: " + type + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// False as well when the body has no "tools" list, since a missing value reads as an empty array.
bool offers(const QJsonObject& body, const QString& tool)
{
    const QJsonArray tools = body.value("tools").toArray();
    return std::any_of(tools.begin(), tools.end(), [&](const QJsonValue& entry) { return entry.toObject().value("name") == tool; });
}

// Builds the whole event sequence of one message with a single content block at index 0, either
// text or a tool call. The stream is made in full and returned as one response body.
LocalHttpServer::Response streamed(const QJsonObject& body, bool call, const QString& callID, const QString& tool,
                                   const QJsonObject& input)
{
    QJsonObject block{{"type", "text"}, {"text", ""}};
    QJsonObject delta{{"type", "text_delta"}, {"text", "done"}};
    if (call) {
        // A streamed tool call opens with an empty input; the real input follows in the delta as
        // JSON text, which the client parses once the block stops.
        block = {{"type", "tool_use"}, {"id", callID}, {"name", tool}, {"input", QJsonObject()}};
        delta = {{"type", "input_json_delta"},
                 {"partial_json", QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact))}};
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
    // The stop reason has to match the block: "tool_use" makes the client run the tool and send
    // its result, "end_turn" ends the turn.
    stream += event("message_delta", {{"type", "message_delta"},
                                      {"delta", QJsonObject{{"stop_reason", call ? "tool_use" : "end_turn"}}},
                                      {"usage", QJsonObject{{"output_tokens", 5}}}});
    stream += event("message_stop", {{"type", "message_stop"}});
    return {200, stream, "text/event-stream"};
}

LocalHttpServer::Response toolReply(const LocalHttpServer::Request& request, const QString& tool, const QJsonObject& input)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Searches the whole body, so one tool result anywhere in the conversation stops further
    // calls. That is why a fixed call id is enough here, unlike in turnReply().
    const bool answered = request.body.contains("\"tool_result\"");
    return streamed(body, offers(body, tool) && !answered, "toolu_01", tool, input);
}

} // namespace

LocalHttpServer::Response turnReply(const LocalHttpServer::Request& request, const QString& tool, const QJsonObject& input)
{
    // Shared by all callers in the test process, and raised for closing texts too: the ids run
    // toolu_01, toolu_02 and so on, possibly with gaps between calls.
    static int calls = 0;
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonArray messages = body.value("messages").toArray();
    // Claude Code adds the user's later messages to the one that holds a tool's result: only its last block tells.
    const QJsonArray last = messages.isEmpty() ? QJsonArray() : messages.last().toObject().value("content").toArray();
    // Content given as a plain string reads as an empty array here and so counts as the user's own
    // words.
    const bool answered = !last.isEmpty() && last.last().toObject().value("type") == QJsonValue("tool_result");
    const bool call = !tool.isEmpty() && offers(body, tool) && !answered;
    return streamed(body, call, QStringLiteral("toolu_%1").arg(++calls, 2, 10, QLatin1Char('0')), tool, input);
}

// Installed once into the peer cache that scripts/test names (else the build tree).
QString program(QString* reason)
{
    // scripts/test installs it once before the tests run and names it here, empty when it could not.
    if (qEnvironmentVariableIsSet("SKELBRUNE_CLAUDE_CODE")) {
        const QString named = qEnvironmentVariable("SKELBRUNE_CLAUDE_CODE");
        // An empty name is not executable either, so it takes the path to the reason below instead
        // of starting an install.
        if (QFileInfo(named).isExecutable()) {
            return named;
        }
        *reason = "Claude Code is not installed: scripts/claude-code could not install it with npm";
        return {};
    }
    // Run by itself: the same script, whose lock makes tests that start together share one install.
    QProcess install;
    install.start(QStringLiteral(SKELBRUNE_SOURCE_DIR "/scripts/claude-code"), {});
    // Also true when the script could not be started at all. The kill and second wait make sure
    // that no child is left when `install` is destroyed.
    if (!install.waitForFinished(240'000) || install.exitStatus() != QProcess::NormalExit) {
        install.kill();
        install.waitForFinished();
        *reason = "scripts/claude-code did not end: " + install.errorString();
        return {};
    }
    // The script's standard output is taken as the program's path, and its standard error as the
    // reason when that path is of no use.
    const QString installed = QString::fromLocal8Bit(install.readAllStandardOutput()).trimmed();
    if (installed.isEmpty() || !QFileInfo(installed).isExecutable()) {
        *reason = "Claude Code is not installed: " + QString::fromLocal8Bit(install.readAllStandardError()).trimmed().left(300);
        return {};
    }
    return installed;
}

LocalHttpServer::Handler toolOnce(const QString& tool, const QJsonObject& input)
{
    // The handler holds its own copies of the tool and input, because it is called after this
    // function has returned.
    return [tool, input](const LocalHttpServer::Request& request) { return toolReply(request, tool, input); };
}

LocalHttpServer::Handler bashOnce(const QString& command)
{
    return toolOnce("Bash", {{"command", command}, {"description", "Write the marker"}});
}

// Lets the app write its entry first, then swaps the command inside the settings text. The rest of
// the entry thus stays just as the app wrote it.
void installHookOfBuiltApp()
{
    ASSERT_TRUE(ClaudePermissions::setInstalled(true).ok());
    QFile file(ClaudePermissions::settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray settings = file.readAll();
    file.close();
    // The command is put in a one-element array to get it quoted and escaped as JSON; mid() then
    // drops the brackets. For the command a "b", ["a \"b\""] becomes "a \"b\"", which is how it
    // stands in the file.
    const QByteArray ours = QJsonDocument(QJsonArray{ClaudePermissions::hookCommand().value()}).toJson(QJsonDocument::Compact);
    const QByteArray app = QJsonDocument(QJsonArray{ClaudePermissions::hookCommand(TestEnvironment::appPath())}).toJson(QJsonDocument::Compact);
    settings.replace(ours.mid(1, ours.size() - 2), app.mid(1, app.size() - 2));
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), settings);
    // Checks that the app still recognises the entry after the swap.
    ASSERT_TRUE(ClaudePermissions::isInstalled());
}

QList<QJsonObject> toolResults(const LocalHttpServer::Request& request)
{
    QList<QJsonObject> results;
    for (const QJsonValue& message : QJsonDocument::fromJson(request.body).object().value("messages").toArray()) {
        // A message whose content is a plain string gives an empty array and adds nothing.
        for (const QJsonValue& block : message.toObject().value("content").toArray()) {
            if (block.toObject().value("type") == QJsonValue("tool_result")) {
                results.append(block.toObject());
            }
        }
    }
    return results;
}

bool startInTmux(const TmuxServer& tmux, const QString& program, const QUrl& api)
{
    const QString project = TestEnvironment::path("project");
    QDir().mkpath(project);
    const QString key = "sk-test-not-a-key";
    const QJsonObject trusted{{"hasTrustDialogAccepted", true}};
    const QJsonObject approved{{"approved", QJsonArray{key}}, {"rejected", QJsonArray{}}};
    // The folder is listed under both its given and its resolved path, which differ when the test
    // home is reached through a symlink. It must exist by now, as canonicalPath() is empty for a
    // missing folder.
    const QJsonObject projects{{project, trusted}, {QDir(project).canonicalPath(), trusted}};
    TestEnvironment::writeFile(qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/.claude.json",
                               QJsonDocument(QJsonObject{{"hasCompletedOnboarding", true},
                                                         {"customApiKeyResponses", approved},
                                                         {"projects", projects}})
                                   .toJson());
    // The variables go in with -e because a pane takes its environment from the tmux server and
    // session, not from the process that runs this command.
    tmux.run({"new-session", "-d", "-x", "120", "-y", "30", "-c", project, "-e", "ANTHROPIC_API_KEY=" + key, "-e",
              "ANTHROPIC_BASE_URL=" + api.toString(), "-e", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1", "-e",
              "DISABLE_AUTOUPDATER=1", program});
    // The prompt is recognised by its "❯" character (U+276F) on the pane's screen.
    return QTest::qWaitFor([&] { return tmux.screen("0").contains(QChar(0x276F)); }, bound);
}

Run::Run(const QString& program, const QUrl& api)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A token inherited from the machine would otherwise reach the program beside the fake key.
    environment.remove("ANTHROPIC_AUTH_TOKEN");
    environment.insert("ANTHROPIC_API_KEY", "sk-test-not-a-key");
    environment.insert("ANTHROPIC_BASE_URL", api.toString());
    environment.insert("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    environment.insert("DISABLE_AUTOUPDATER", "1");
    QDir().mkpath(TestEnvironment::path("project"));
    m_process.setWorkingDirectory(TestEnvironment::path("project"));
    m_process.setProcessEnvironment(environment);
    m_process.start(program, {"-p", "Write the marker", "--permission-mode", "default"});
    // Gives the program end of input at once, so it cannot wait for more text on stdin.
    m_process.closeWriteChannel();
}

Run::~Run()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(bound);
    }
}

bool Run::finished()
{
    // A non-zero exit code still counts as finished; a crash or running out of time does not.
    return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, bound)
        && m_process.exitStatus() == QProcess::NormalExit;
}

} // namespace RealClaudeCode
