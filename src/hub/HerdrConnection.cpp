/*
 * Keeps the hub's list of agents current by running the Herdr program again and again. connect
 * stops the previous tasks, checks the settings and starts two coroutines that share a refresh
 * stream: the heartbeat puts requests in, the polling loop takes them out and runs one pass for
 * each. A pass lists the sessions, then the agents of each visible session, and publishes the
 * result through the hub's inventory, event streams and selection. Each coroutine can outlive its
 * connection, so after a wait it tests its task for staleness before touching the connection
 * again.
 */
#include "hub/HerdrConnection.h"

#include "hub/AgentInventory.h"
#include "hub/AgentSelection.h"
#include "hub/EventStreams.h"
#include "hub/HerdrClientRun.h"
#include "hub/Publish.h"

#include "hub/CommandLineTools.h"
#include "hub/HerdrConnectionReplies.h"
#include "model/Counted.h"
#include "model/HerdrProtocol.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Applies to each command separately: the schema read, the session listing and every agent listing
// get their own 8 s, so a pass over several slow sessions can take longer.
constexpr std::chrono::seconds herdrTimeout{8};
constexpr platform::Millis heartbeatPeriod = 2s;
constexpr platform::Millis heartbeatPeriodWithStreams = 30s;

const QString badOverride = QStringLiteral("Enter a local Herdr session name, such as default.");
const QString noSessions = QStringLiteral("No running Herdr sessions yet. Start Herdr; we’ll keep looking.");

using HerdrConnectionReplies::readSchema;
using HerdrConnectionReplies::readSocketPaths;

} // namespace

// Gathered locally across a pass's waits, so a pass that turns stale halfway publishes no partial
// agent list. visible is the part of running that the override lets through, and failed is the
// part of visible whose agents could not be read.
struct HerdrConnection::PassResult {
    QStringList running;
    QStringList visible;
    QStringList failed;
    QList<HerdrAgent> agents;
};

// The saved values go straight into the members, so no change signal is sent during construction.
HerdrConnection::HerdrConnection(HerdrClient& hub, QStringList launchArguments)
    : m_hub(hub), m_launchArguments(std::move(launchArguments)), m_generation(QUuid::createUuid())
{
    auto& preferences = SkelbrunePreferences::shared();
    m_sessionName = preferences.stringValue(PreferenceKeys::herdrSessionOverride.key);
    m_executablePath = preferences.stringValue(PreferenceKeys::herdrExecutable.key);
}

HerdrConnection::~HerdrConnection() { stopAll(); }

// Dereferences the hub without a check, so call it only after task.stale() has returned false,
// with no wait in between.
HerdrConnection& HerdrConnection::of(const HubTask& task) { return *task.hub().m_connection; }

// A search happens only when no path is set. A set path that is not an executable file gives
// nullopt instead of falling back to the search.
std::optional<QString> HerdrConnection::resolveExecutable() const
{
    if (m_executablePath.isEmpty()) {
        return CommandLineTools::find(QStringLiteral("herdr"));
    }
    const QFileInfo file(m_executablePath);
    // Directories usually carry the executable bit too, hence the isFile test.
    if (file.isFile() && file.isExecutable()) {
        return m_executablePath;
    }
    return std::nullopt;
}

void HerdrConnection::chooseExecutable(const QString& path)
{
    // An empty path would switch resolveExecutable back to searching, so it is ignored here.
    if (!path.isEmpty()) {
        setExecutablePath(path);
    }
}

// Takes effect at the next connect: a running polling loop works on its own copy of the override,
// and connect is also what saves the name.
void HerdrConnection::setSessionName(const QString& name)
{
    publishValue(m_sessionName, name, m_hub, &HerdrClient::sessionNameChanged);
}

void HerdrConnection::setExecutablePath(const QString& path)
{
    publishValue(m_executablePath, path, m_hub, &HerdrClient::executablePathChanged);
}

void HerdrConnection::setError(const std::optional<QString>& error)
{
    publishValue(m_error, error, m_hub, &HerdrClient::errorChanged);
}

void HerdrConnection::requestPass()
{
    if (m_refreshContinuation) {
        m_refreshContinuation->yield();
    }
}

// Leaves m_polling to resetState or stopAll. The polling loop holds its own reference to the
// stream, so dropping ours is harmless to it, while finish ends its wait for a next request.
void HerdrConnection::stopTasks()
{
    platform::cancelAndClear(m_managedTask);
    m_socketPaths.clear();
    m_agentRows->clear();
    platform::cancelAndClear(m_heartbeat);
    if (m_refreshContinuation) {
        m_refreshContinuation->finish();
        m_refreshContinuation.reset();
    }
}

void HerdrConnection::resetState()
{
    publishValue(m_active, false, m_hub, &HerdrClient::activeChanged);
    publishValue(m_sessionCount, 0, m_hub, &HerdrClient::sessionCountChanged);
    m_hub.m_inventory->setInventoryComplete(false);
    // A new generation makes work started under the old one recognisable as outdated, even where
    // it was not cancelled directly.
    m_generation = QUuid::createUuid();
    platform::cancelAndClear(m_polling);
    m_hub.m_inventory->setConnected(false);
    publishValue(m_connecting, false, m_hub, &HerdrClient::connectingChanged);
    setError(std::nullopt);
}

// Unlike resetState this publishes nothing. Cancelling m_lifetime also ends the session starts
// made through ensureSession, which a plain disconnect leaves running.
void HerdrConnection::stopAll()
{
    stopTasks();
    platform::cancelAndClear(m_polling);
    m_lifetime->cancel();
}

void HerdrConnection::connect()
{
    // Comes before the checks, because a disconnect clears the error: the messages set below have
    // to survive it. A failed check therefore leaves the hub disconnected.
    m_hub.disconnect(HerdrClient::Reconnect::keep);

    const auto program = resolveExecutable();
    if (!program) {
        setError(HerdrProtocol::notFound);
        return;
    }
    const QString sessionOverride = m_sessionName.trimmed();
    // Tested after trimming, so " -x" is refused too. Such a name would look like an option on a
    // command line.
    if (sessionOverride.startsWith(QLatin1Char('-'))) {
        setError(badOverride);
        return;
    }
    auto& preferences = SkelbrunePreferences::shared();
    // Saved only once both checks have passed. The resolved path is stored, so a program found by
    // searching is read back as an explicit path at the next start.
    preferences.setValue(PreferenceKeys::herdrExecutable.key, *program);
    preferences.setValue(PreferenceKeys::herdrSessionOverride.key, sessionOverride);
    // Every connection refreshes the integration status that the setup views show.
    m_hub.integrationSetup()->checkIntegrations();

    publishValue(m_active, true, m_hub, &HerdrClient::activeChanged);
    publishValue(m_connecting, true, m_hub, &HerdrClient::connectingChanged);
    setError(std::nullopt);
    m_generation = QUuid::createUuid();

    m_refreshContinuation = std::make_shared<RefreshStream>();
    m_refreshContinuation->yield();  // the first pass

    // Started before the polling loop, so that a failed API check finds a heartbeat to cancel.
    m_heartbeat = platform::TaskHandle();
    heartbeatLoop(HubTask(m_hub, *m_heartbeat));
    m_polling = platform::TaskHandle();
    pollingLoop(HubTask(m_hub, *m_polling, m_generation), *program, m_refreshContinuation, sessionOverride);
}

// The order of the tests decides. With three visible sessions of which one fails, an error is set,
// yet the status still reads as connected, with a count of 2.
QString HerdrConnection::status() const
{
    if (m_connecting) {
        return QStringLiteral("Connecting…");
    }
    if (m_hub.m_inventory->connected()) {
        return QStringLiteral("Connected · ")
               + Counted::phrase(m_sessionCount, QStringLiteral("session"), QStringLiteral("sessions"));
    }
    if (m_error) {
        return QStringLiteral("Connection unavailable");
    }
    return QStringLiteral("Not connected");
}

void HerdrConnection::quickenHeartbeat()
{
    if (!m_heartbeat) {
        return;  // no connection, or its API check failed
    }
    // The sleeping loop cannot shorten its wait, so it is replaced. The new one needs a fresh
    // handle, as the old one stays cancelled, and it picks its period anew.
    m_heartbeat->cancel();
    m_heartbeat = platform::TaskHandle();
    heartbeatLoop(HubTask(m_hub, *m_heartbeat));
}

// Sleeps before its first request, since connect has already queued one. The period is chosen
// again each round, so a change in the streams counts from the next sleep on.
QCoro::Task<> HerdrConnection::heartbeatLoop(HubTask task)
{
    while (!task.stale()) {
        const platform::Millis period =
            task.hub().m_streams->allLive() ? heartbeatPeriodWithStreams : heartbeatPeriod;
        const bool slept = co_await task.sleep(period);
        if (!slept || task.stale()) {
            break;
        }
        of(task).requestPass();
    }
    task.markFinished();
}

// Parameters are taken by value because the coroutine runs on after connect has returned. Passes
// run one at a time here, so two of them never publish out of order.
QCoro::Task<> HerdrConnection::pollingLoop(HubTask task, QString program, std::shared_ptr<RefreshStream> stream,
                                           QString sessionOverride)
{
    // Built before co_await: GCC 12 coroutine trap 1, see the async idiom in docs/architecture.md.
    const QStringList schemaArguments{QStringLiteral("api"), QStringLiteral("schema"), QStringLiteral("--json")};
    const Result<QByteArray> schemaReply =
        co_await HerdrClientRun::run(program, schemaArguments, herdrTimeout, task.token());
    const Result<int> protocol = schemaReply ? readSchema(*schemaReply) : Result<int>(schemaReply.failure());
    // Tested before the error is looked at, so a cancelled schema read is not reported as a
    // failure.
    if (task.stale()) {
        co_return;
    }
    if (!protocol) {
        of(task).failAPICheck(protocol.error());
        co_return;
    }
    of(task).m_apiProtocol = *protocol;

    for (;;) {
        // Awaited into a local: GCC 12 coroutine trap 2, see the async idiom in docs/architecture.md.
        const bool requested = co_await stream->next();
        if (!requested || task.stale()) {
            co_return;
        }
        const PassOutcome outcome = co_await pass(task, program, sessionOverride);
        if (outcome == PassOutcome::stale) {
            co_return;
        }
    }
}

// Ends the connection without a retry: the heartbeat is gone, the polling loop returns after this
// call, and a new connect is needed. The error stays visible because resetState is not involved.
void HerdrConnection::failAPICheck(const QString& description)
{
    setError(QStringLiteral("Could not read Herdr’s API schema: ") + description);
    publishValue(m_connecting, false, m_hub, &HerdrClient::connectingChanged);
    publishValue(m_active, false, m_hub, &HerdrClient::activeChanged);
    platform::cancelAndClear(m_heartbeat);
    if (m_refreshContinuation) {
        m_refreshContinuation->finish();
    }
}

QCoro::Task<HerdrConnection::PassOutcome> HerdrConnection::pass(HubTask task, QString program, QString sessionOverride)
{
    const auto stale = [&] { return task.stale(); };

    const QStringList listArguments{QStringLiteral("session"), QStringLiteral("list"), QStringLiteral("--json")};
    const Result<QByteArray> listing = co_await HerdrClientRun::run(program, listArguments, herdrTimeout, task.token());
    const Result<QStringList> running =
        listing ? HerdrProtocol::sessions(*listing) : Result<QStringList>(listing.failure());
    if (stale()) {
        co_return PassOutcome::stale;
    }
    if (!running) {
        of(task).publishSessionListFailure(running.error());
        // A failed listing still counts as published, so the polling loop stays alive and tries
        // again at the next request.
        co_return PassOutcome::published;
    }

    PassResult result;
    result.running = *running;
    for (const QString& session : result.running) {
        // The match is exact. With "default" and "work" running and the override "work", only
        // "work" is visible.
        if (sessionOverride.isEmpty() || session == sessionOverride) {
            result.visible.append(session);
        }
    }
    of(task).m_socketPaths = readSocketPaths(*listing, result.visible);

    for (const QString& session : std::as_const(result.visible)) {
        const HerdrAgentList::Place place{session, std::nullopt};
        // A local reference keeps the cache alive during the wait, even if the connection goes
        // away.
        const std::shared_ptr<HerdrAgentList::ReadCache> cache = of(task).m_agentRows;
        const Result<QList<HerdrAgent>> rows =
            co_await HerdrAgentList::list(program, place, herdrTimeout, task.token(), cache);
        if (stale()) {
            co_return PassOutcome::stale;
        }
        if (rows) {
            result.agents.append(*rows);
        } else {
            // One unreachable session does not spoil the pass: the agents of the others are still
            // published.
            result.failed.append(session);
        }
    }
    if (stale()) {
        co_return PassOutcome::stale;
    }
    of(task).publishPass(result);
    co_return PassOutcome::published;
}

void HerdrConnection::publishPass(const PassResult& result)
{
    AgentInventory& inventory = *m_hub.m_inventory;
    AgentSelection& selection = *m_hub.m_selection;
    // Copied before setAgents replaces the list, since the selected agent may be missing from the
    // new one and followPass needs its last known details.
    std::optional<HerdrAgent> remembered;
    if (const auto selected = selection.selectedID()) {
        for (const HerdrAgent& agent : inventory.agents()) {
            if (agent.id() == *selected) {
                remembered = agent;
                break;
            }
        }
    }

    inventory.setAgents(result.agents);
    publishValue(m_sessionCount, int(result.visible.size() - result.failed.size()), m_hub,
                 &HerdrClient::sessionCountChanged);
    // Complete means that no running session was left out. An override that hides one makes this
    // false even when every listing succeeded.
    inventory.setInventoryComplete(result.failed.isEmpty() && result.visible == result.running);
    inventory.setConnected(m_sessionCount > 0);
    publishValue(m_connecting, false, m_hub, &HerdrClient::connectingChanged);
    if (result.visible.isEmpty()) {
        setError(noSessions);
    } else if (result.failed.isEmpty()) {
        setError(std::nullopt);
    } else {
        setError(QStringLiteral("Could not reach: ") + result.failed.join(QStringLiteral(", "))
                 + QStringLiteral(". Retrying automatically."));
    }
    if (inventory.connected()) {
        SkelbrunePreferences::shared().setValue(PreferenceKeys::herdrReconnect.key, true);
    }
    // Needs the agents and socket paths of this pass, so it follows setAgents.
    m_hub.m_streams->update(m_socketPaths, inventory.agents(), m_apiProtocol, m_generation);
    selection.followPass(remembered);
}

// The heartbeat and polling loop go on, which is what makes the promised retry happen. The agents
// are emptied before reconcile, so the selection is checked against the empty list.
void HerdrConnection::publishSessionListFailure(const QString& description)
{
    m_hub.m_inventory->setAgents({});
    m_hub.m_inventory->setInventoryComplete(false);
    m_hub.m_selection->reconcile();
    m_hub.m_inventory->setConnected(false);
    publishValue(m_connecting, false, m_hub, &HerdrClient::connectingChanged);
    setError(description + QStringLiteral(" Retrying automatically."));
}
