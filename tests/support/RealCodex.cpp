/*
 * Runs the real Codex app server for tests and talks to it over its local socket. AppServer writes
 * the configuration, starts the program and waits for the socket; after that, conversations and
 * turns can be started, each call opening a connection of its own. CODEX_HOME ties the parts
 * together: the configuration is written there, and endProgramsInHome() stops the processes whose
 * executable lies under it.
 */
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

// A configured path is final: when it is not executable the result is empty, with no search of the
// cache. An empty variable counts as unset.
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
        // Other executables in the cache can be named "codex" too, so the path must also show the
        // vendor folder and end in bin/codex.
        if (path.contains("/vendor/") && path.endsWith("/bin/codex")) {
            return path;
        }
    }
    return std::nullopt;
}

namespace {

// Reports a refused turn as a test failure but goes on, so callers have to look at the result.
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
    // EXPECT_TRUE does not stop the function, so the value is reached through && when the
    // connection did open.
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
    // The id is handed out when the first turn has started as well; an empty string stands for a
    // failure at either step.
    return !id.isEmpty() && turn(connection, id, "Say hello") ? id : QString();
}

void endProgramsInHome()
{
    // Resolved, because the /proc links compared below hold resolved paths. The closing slash
    // keeps "/tmp/home" from matching "/tmp/home2/codex".
    const QString home = QDir(qEnvironmentVariable("CODEX_HOME")).canonicalPath() + "/";
    // A missing folder has an empty canonical path, which leaves "/". That prefix would match
    // programs from all over the machine.
    if (home == "/") {
        return;
    }
    // Scans /proc afresh at each call, so the wait sees processes go and the second round of
    // signals reaches those still there. Entries that are not numbers are no processes, and a link
    // that cannot be read gives an empty target, which does not match.
    const auto running = [&] {
        QList<pid_t> pids;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget().startsWith(home)) {
                pids << pid;
            }
        }
        return pids;
    };
    for (const pid_t pid : running()) {
        ::kill(pid, SIGTERM);
    }
    if (!QTest::qWaitFor([&] { return running().isEmpty(); }, 20000)) {
        for (const pid_t pid : running()) {
            ::kill(pid, SIGKILL);
        }
    }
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
    // Must be in place before the start, so the server comes up with the model address of this
    // test.
    TestEnvironment::writeFile(home + "/config.toml", offlineConfig(modelURL));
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
    // A server that exits also ends the wait, so the socket is looked for once more to tell the
    // two outcomes apart.
    m_ready = QTest::qWaitFor([&] { return QFileInfo::exists(socket) || m_process->state() == QProcess::NotRunning; },
                              60000)
        && QFileInfo::exists(socket);
}

// The socket's link is resolved before the server is signalled, as the link may be gone
// afterwards. SIGTERM comes first, and SIGKILL follows when the server still runs after 20
// seconds.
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
    // Empty when the socket path is no link, and then there is nothing to remove.
    if (!socket.isEmpty()) {
        QFile::remove(socket);
        QFile::remove(socket + ".lock");
    }
}

QString AppServer::errorOutput() const
{
    QFile file(m_log);
    // The last 4000 bytes keep a failure message short and hold the latest errors.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
}

} // namespace RealCodex
