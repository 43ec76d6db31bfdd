#include "support/RealCodex.h"

#include "bridges/CodexLocalServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace RealCodex {

std::optional<QString> program()
{
    const QString configured = qEnvironmentVariable("SKELBRUNE_CODEX_CLI");
    if (!configured.isEmpty()) {
        return QFileInfo(configured).isExecutable() ? std::optional<QString>(configured) : std::nullopt;
    }
    QDirIterator found(QStringLiteral(SKELBRUNE_CODEX_CLI_CACHE), {"codex"}, QDir::Files | QDir::Executable,
                       QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        if (path.contains("/vendor/") && path.endsWith("/bin/codex")) {
            return path;
        }
    }
    return std::nullopt;
}

namespace {

LocalHttpServer::Response stream(const QJsonObject& item)
{
    const QJsonObject events[] = {
        {{"type", "response.created"}, {"response", QJsonObject{{"id", "resp"}}}},
        {{"type", "response.output_item.done"}, {"item", item}},
        {{"type", "response.completed"},
         {"response", QJsonObject{{"id", "resp"},
                                  {"usage", QJsonObject{{"input_tokens", 1}, {"input_tokens_details", QJsonValue::Null},
                                                        {"output_tokens", 1}, {"output_tokens_details", QJsonValue::Null},
                                                        {"total_tokens", 2}}}}}},
    };
    QByteArray body;
    for (const QJsonObject& event : events) {
        body += "event: " + event.value("type").toString().toUtf8() + "\ndata: "
            + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    }
    return {200, body, "text/event-stream"};
}

QJsonObject message(const QString& text)
{
    return {{"type", "message"}, {"role", "assistant"}, {"id", "msg_1"},
            {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", text}}}}};
}

} // namespace

LocalHttpServer::Response greeting(const LocalHttpServer::Request&)
{
    return stream(message("Hello from the mock model."));
}

LocalHttpServer::Response escalating(const LocalHttpServer::Request& request, const QString& command)
{
    const bool toolAnswered = request.body.contains("function_call_output") || !request.body.contains("Run the command");
    if (toolAnswered) {
        return stream(message("Finished."));
    }
    const QJsonObject arguments{{"cmd", command}, {"sandbox_permissions", "require_escalated"},
                                {"justification", "The test needs it."}};
    return stream({{"type", "function_call"}, {"id", "fc_1"}, {"call_id", "call_1"}, {"name", "exec_command"},
                   {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}});
}

namespace {

bool turn(CodexLocalServer::Connection& connection, const QString& id, const QString& text)
{
    const auto started = connection.call(
        "turn/start", {{"threadId", id}, {"input", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}});
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().toStdString());
    return started.ok();
}

} // namespace

bool startTurn(const QString& id, const QString& text)
{
    auto opened = CodexLocalServer::Connection::open(CodexLocalServer::socketPath());
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().toStdString());
    return opened.ok() && turn(*opened.value(), id, text);
}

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
    return !id.isEmpty() && turn(connection, id, "Say hello") ? id : QString();
}

QString missing()
{
    return "The Codex CLI 0.171.0 is not installed; scripts/codex-cli installs it with npm (skipped when npm "
           "cannot reach its registry).";
}

AppServer::AppServer(const QString& program, const QUrl& modelURL)
{
    const QString home = qEnvironmentVariable("CODEX_HOME");
    m_log = TestEnvironment::path("codex-app-server.log");
    TestEnvironment::writeFile(home + "/config.toml",
                               "model = \"mock-model\"\n"
                               "model_provider = \"mock\"\n"
                               "approval_policy = \"on-request\"\n"
                               "sandbox_mode = \"read-only\"\n"
                               "check_for_update_on_startup = false\n"
                               "\n"
                               "[model_providers.mock]\n"
                               "name = \"Mock\"\n"
                               "base_url = \""
                                   + modelURL.toString().toUtf8()
                                   + "/v1\"\n"
                                     "wire_api = \"responses\"\n"
                                     "request_max_retries = 0\n"
                                     "stream_max_retries = 0\n");
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments({"app-server", "--listen", "unix://"});
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(m_log);
    m_process->start();
    if (!m_process->waitForStarted(30000)) {
        return;
    }
    const QString socket = CodexLocalServer::socketPath();
    m_ready = QTest::qWaitFor([&] { return QFileInfo::exists(socket) || m_process->state() == QProcess::NotRunning; },
                              60000)
        && QFileInfo::exists(socket);
}

AppServer::~AppServer()
{
    // The socket lives in the server's own folder under /tmp; a killed server would leave it behind.
    const QString socket = QFileInfo(CodexLocalServer::socketPath()).symLinkTarget();
    if (m_process->state() != QProcess::NotRunning) {
        const auto pid = static_cast<pid_t>(m_process->processId());
        const auto stopped = [&] { return m_process->state() == QProcess::NotRunning; };
        // The event loop keeps running meanwhile, so a turn still talking to the test's model ends.
        ::kill(pid, SIGTERM);
        if (!QTest::qWaitFor(stopped, 20000)) {
            ::kill(pid, SIGKILL);
            (void)QTest::qWaitFor(stopped, 20000);
        }
    }
    if (!socket.isEmpty()) {
        QFile::remove(socket);
        QFile::remove(socket + ".lock");
    }
}

QString AppServer::errorOutput() const
{
    QFile file(m_log);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
}

} // namespace RealCodex
