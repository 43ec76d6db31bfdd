#include "hub/HerdrConnection.h"

#include "hub/HerdrClientRun.h"
#include "hub/Publish.h"

#include "hub/CommandLineTools.h"
#include "model/HerdrProtocol.h"
#include "platform/Clock.h"
#include "platform/TaskHandle.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <QFileInfo>

#include <chrono>

// Choosing the Herdr session to work in, and the app's own background session "skelbrune", which is
// launched at most once per run, never awaited and never stopped.

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds listTimeout{8};
constexpr int serverReadings = 30;
constexpr platform::Millis serverPause = 250ms;

const QString backgroundSession = QStringLiteral("skelbrune");
const QString defaultSession = QStringLiteral("default");

using HerdrProtocol::failure;

QCoro::Task<Result<QStringList>> runningSessions(QString program, platform::CancelToken cancel)
{
    const QStringList arguments{QStringLiteral("session"), QStringLiteral("list"), QStringLiteral("--json")};
    const Result<QByteArray> reply = co_await HerdrClientRun::run(program, arguments, listTimeout, cancel);
    if (!reply) {
        co_return reply.failure();
    }
    co_return HerdrProtocol::sessions(*reply);
}

// The background session's environment: the tool environment with the Herdr program's own folder first
// on PATH, so the server finds the programs installed beside it.
QProcessEnvironment serverEnvironment(const QString& program)
{
    QProcessEnvironment environment = CommandLineTools::environment(true);
    const QString path = environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("PATH"), QFileInfo(program).absolutePath() + QLatin1Char(':') + path);
    return environment;
}

} // namespace

void HerdrConnection::connectManaged()
{
    if (m_startingServer) {
        return;
    }
    platform::cancelAndClear(m_managedTask);
    m_managedTask = platform::TaskHandle();
    connectWithSession(HubTask(m_hub, *m_managedTask));
}

QCoro::Task<> HerdrConnection::connectWithSession(HubTask task)
{
    const Result<QString> session = co_await chooseSession(task);
    task.markFinished();
    // A disconnect meanwhile cancelled the task: the start is stale and must not connect.
    if (task.stale()) {
        co_return;
    }
    // connect works from the override, so the chosen name itself is not needed.
    if (session) {
        of(task).connect();
    } else {
        of(task).setError(session.error());
    }
}

QCoro::Task<Result<QString>> HerdrConnection::ensureSession()
{
    return chooseSession(HubTask(m_hub, platform::TaskHandle(m_lifetime)));
}

QCoro::Task<Result<QString>> HerdrConnection::chooseSession(HubTask task)
{
    if (task.stale()) {
        co_return cancelledFailure();
    }
    const auto program = of(task).resolveExecutable();
    if (!program) {
        co_return failure("Choose the installed Herdr executable in Advanced.");
    }
    const Result<QStringList> running = co_await runningSessions(*program, task.token());
    if (task.stale()) {
        co_return cancelledFailure();
    }
    if (!running) {
        co_return running.failure();
    }
    const QString sessionOverride = of(task).m_sessionName.trimmed();
    if (!sessionOverride.isEmpty()) {
        if (running->contains(sessionOverride)) {
            co_return sessionOverride;
        }
        if (sessionOverride == backgroundSession) {
            co_return co_await startServer(task, *program);
        }
        co_return failure("The selected Herdr session is not running. Choose another session in Advanced.");
    }
    if (running->contains(defaultSession)) {
        co_return defaultSession;
    }
    if (running->contains(backgroundSession)) {
        co_return backgroundSession;
    }
    if (running->size() == 1) {
        co_return running->first();
    }
    if (running->isEmpty()) {
        co_return co_await startServer(task, *program);
    }
    co_return failure("Choose a Herdr session in Advanced before continuing.");
}

QCoro::Task<Result<QString>> HerdrConnection::startServer(HubTask task, QString program)
{
    HerdrConnection* connection = &of(task);
    // Tested and set with no wait in between: a second start fails at once.
    if (connection->m_startingServer) {
        co_return failure("The background connection is still starting.");
    }
    connection->setStartingServer(true);

    if (!connection->m_serverProcess || !connection->m_serverProcess->isRunning()) {
        const QStringList arguments{QStringLiteral("--session"), backgroundSession, QStringLiteral("server")};
        auto launched = platform::BackgroundProcess::launch(program, arguments, serverEnvironment(program));
        if (!launched) {
            connection->setStartingServer(false);
            co_return launched.failure();
        }
        connection->m_serverProcess = std::move(launched).value();
    }

    for (int reading = 1;; ++reading) {
        const Result<QStringList> running = co_await runningSessions(program, task.token());
        if (task.stale()) {
            co_return endStart(task);
        }
        if (!running) {
            connection->setStartingServer(false);
            co_return running.failure();
        }
        if (running->contains(backgroundSession)) {
            if (!connection->m_launchArguments.contains(QStringLiteral("--check-managed-fixture"))) {
                SkelbrunePreferences::shared().setValue(PreferenceKeys::herdrManagedServer.key, true);
            }
            connection->setStartingServer(false);
            co_return backgroundSession;
        }
        co_await task.sleep(serverPause);
        if (task.stale()) {
            co_return endStart(task);
        }
        if (reading >= serverReadings) {
            connection->setStartingServer(false);
            // The process is left running: the next start finds it and only waits again.
            const bool ended = connection->m_serverProcess && !connection->m_serverProcess->isRunning();
            co_return ended ? failure("Herdr could not start its background session. Check the installed Herdr "
                                      "version and its server log.")
                            : failure("Herdr is still starting. Connect again to check it; the server will not be "
                                      "launched twice.");
        }
    }
}

// A start that became stale: the flag goes down while the hub still has its connection.
Failure HerdrConnection::endStart(const HubTask& task)
{
    if (HerdrClient* hub = task.existingHub(); hub && hub->m_connection) {
        hub->m_connection->setStartingServer(false);
    }
    return cancelledFailure();
}

void HerdrConnection::setStartingServer(bool starting)
{
    publishValue(m_startingServer, starting, m_hub, &HerdrClient::startingServerChanged);
}
