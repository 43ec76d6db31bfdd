/*
 * Settles on one session name before the hub connects, by asking the Herdr program which sessions
 * are running. connectManaged starts a cancellable task in which chooseSession applies the order
 * of preference and calls startServer when the background session has to be brought up. Success
 * leads to connect, and a failure becomes the hub's error. ensureSession takes the same path for a
 * caller that needs only the name. The m_startingServer flag keeps it to one start at a time, and
 * the process kept on the hub lets a later attempt wait for the same server.
 */
#include "hub/HerdrClient.h"

#include "hub/CommandLineTools.h"
#include "hub/HerdrProtocol.h"
#include "hub/HerdrSocket.h"
#include "hub/SkelbrunePreferences.h"
#include "platform/Clock.h"
#include "platform/TaskHandle.h"

#include <QFileInfo>

#include <chrono>

// Choosing the Herdr session to work in, and the app's own background session "skelbrune", which is
// launched at most once per run, never awaited and never stopped.

namespace {

using namespace std::chrono_literals;

constexpr double listTimeout = 8.0;
// With the pause below this allows 30 × 250 ms = 7.5 s of pauses; the time the listings themselves
// take comes on top.
constexpr int serverReadings = 30;
constexpr platform::Millis serverPause = 250ms;

const QString backgroundSession = QStringLiteral("skelbrune");
const QString defaultSession = QStringLiteral("default");

Failure failure(const char* sentence) { return HerdrProtocol::failure(QString::fromUtf8(sentence)); }

QCoro::Task<Result<QStringList>> runningSessions(QString program, platform::CancelToken cancel)
{
    const QStringList arguments{QStringLiteral("session"), QStringLiteral("list"), QStringLiteral("--json")};
    const Result<QByteArray> reply = co_await HerdrClient::run(program, arguments, listTimeout, cancel);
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

// A call while the server is starting does nothing, so that start is not cancelled half-way. At
// other times the previous attempt is cancelled and a new one takes its place.
void HerdrClient::connectManaged()
{
    if (m_startingServer) {
        return;
    }
    platform::cancelAndClear(m_managedTask);
    m_managedTask = platform::TaskHandle();
    connectWithSession(this, *m_managedTask);
}

QCoro::Task<> HerdrClient::connectWithSession(QPointer<HerdrClient> hub, platform::TaskHandle task)
{
    const Result<QString> session = co_await chooseSession(hub, task.token());
    // Placed ahead of the tests below, so the task counts as finished on each way out.
    task.markFinished();
    // A disconnect meanwhile cancelled the task: the start is stale and must not connect.
    if (!hub || task.isCancelled()) {
        co_return;
    }
    // connect works from the override, so the chosen name itself is not needed.
    if (session) {
        hub->connect();
    } else {
        hub->setError(session.error());
    }
}

// Uses the hub's own token instead of a connect task's, so a later connectManaged does not cancel
// it.
QCoro::Task<Result<QString>> HerdrClient::ensureSession()
{
    return chooseSession(this, m_lifetime);
}

// An override is never swapped for another session: if it is not running the call fails, unless it
// names the background session, which is then started. Without an override, running sessions
// {work, default} give default, {work} gives work, an empty list starts the server, and {work,
// test} fails because nothing decides between them.
QCoro::Task<Result<QString>> HerdrClient::chooseSession(QPointer<HerdrClient> hub, platform::CancelToken cancel)
{
    if (!hub || cancel->isCancelled()) {
        co_return HerdrSocket::cancelled();
    }
    const auto program = hub->resolveExecutable();
    if (!program) {
        co_return failure("Choose the installed Herdr executable in Advanced.");
    }
    const Result<QStringList> running = co_await runningSessions(*program, cancel);
    // The hub may have gone during the listing. startServer relies on this test too, as it uses
    // the hub at once without one of its own.
    if (!hub || cancel->isCancelled()) {
        co_return HerdrSocket::cancelled();
    }
    if (!running) {
        co_return running.failure();
    }
    // Read after the wait, so a name changed during the listing counts. A name made only of blanks
    // is the same as none.
    const QString sessionOverride = hub->m_sessionName.trimmed();
    if (!sessionOverride.isEmpty()) {
        if (running->contains(sessionOverride)) {
            co_return sessionOverride;
        }
        if (sessionOverride == backgroundSession) {
            co_return co_await startServer(hub, *program, cancel);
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
        co_return co_await startServer(hub, *program, cancel);
    }
    co_return failure("Choose a Herdr session in Advanced before continuing.");
}

// Launches the server if needed, then polls the session list until the background session shows
// up. Once the flag is set, each return taken while the hub still exists has to clear it;
// otherwise later starts would be refused and connectManaged would do nothing.
QCoro::Task<Result<QString>> HerdrClient::startServer(QPointer<HerdrClient> hub, QString program,
                                                      platform::CancelToken cancel)
{
    // Tested and set with no wait in between: a second start fails at once.
    if (hub->m_startingServer) {
        co_return failure("The background connection is still starting.");
    }
    hub->setStartingServer(true);

    // A process kept from an earlier attempt is reused while it runs; only a missing or ended one
    // leads to a launch.
    if (!hub->m_serverProcess || !hub->m_serverProcess->isRunning()) {
        const QStringList arguments{QStringLiteral("--session"), backgroundSession, QStringLiteral("server")};
        auto launched = platform::BackgroundProcess::launch(program, arguments, serverEnvironment(program));
        if (!launched) {
            hub->setStartingServer(false);
            co_return launched.failure();
        }
        hub->m_serverProcess = std::move(launched).value();
    }

    // The list is read before the first pause, so a server that is already up costs no extra wait.
    // A failed listing ends the start at once and is not retried.
    for (int reading = 1;; ++reading) {
        const Result<QStringList> running = co_await runningSessions(program, cancel);
        if (!hub) {
            co_return HerdrSocket::cancelled();
        }
        if (cancel->isCancelled()) {
            hub->setStartingServer(false);
            co_return HerdrSocket::cancelled();
        }
        if (!running) {
            hub->setStartingServer(false);
            co_return running.failure();
        }
        if (running->contains(backgroundSession)) {
            if (!hub->m_launchArguments.contains(QStringLiteral("--check-managed-fixture"))) {
                SkelbrunePreferences::shared().setValue(QStringLiteral("herdrManagedServer"), true);
            }
            hub->setStartingServer(false);
            co_return backgroundSession;
        }
        co_await platform::CancellableSleep(cancel, serverPause);
        if (!hub) {
            co_return HerdrSocket::cancelled();
        }
        if (cancel->isCancelled()) {
            hub->setStartingServer(false);
            co_return HerdrSocket::cancelled();
        }
        if (reading >= serverReadings) {
            hub->setStartingServer(false);
            // The process is left running: the next start finds it and only waits again.
            const bool ended = hub->m_serverProcess && !hub->m_serverProcess->isRunning();
            co_return ended ? failure("Herdr could not start its background session. Check the installed Herdr "
                                      "version and its server log.")
                            : failure("Herdr is still starting. Connect again to check it; the server will not be "
                                      "launched twice.");
        }
    }
}

void HerdrClient::setStartingServer(bool starting)
{
    publish(m_startingServer, starting, &HerdrClient::startingServerChanged);
}
