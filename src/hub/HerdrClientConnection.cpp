/*
 * Runs the connection to the Herdr command-line program and turns its JSON replies into the
 * client's published state. connect() starts two coroutines that share a refresh stream: the
 * heartbeat puts requests into it, and the polling loop answers each request with one pass. A pass
 * lists the sessions, asks each visible one for its agents, and hands the gathered result to
 * publishPass. The API schema must be read successfully before the first pass. Each connection has
 * its own generation ID, and work that resumes after a wait checks it before touching the client,
 * which may have been deleted or reconnected meanwhile.
 */
#include "hub/HerdrClient.h"

#include "hub/CommandLineTools.h"
#include "hub/HerdrProtocol.h"
#include "hub/SkelbrunePreferences.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Applied to each program run separately, so a pass over several sessions can last several times
// this long.
constexpr double herdrTimeout = 8.0;
// The short period applies while no event streams are open and polling is the main source of news;
// with streams open, the longer one suffices.
constexpr platform::Millis heartbeatPeriod = 2s;
constexpr platform::Millis heartbeatPeriodWithStreams = 30s;

const QString notFound = QStringLiteral("Herdr was not found. Install it or choose its executable below.");
const QString badOverride = QStringLiteral("Enter a local Herdr session name, such as default.");
const QString noSessions = QStringLiteral("No running Herdr sessions yet. Start Herdr; we’ll keep looking.");

// The API schema document: an object with "schemas" and a whole-number "protocol".
Result<int> readSchema(const QByteArray& reply)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return HerdrProtocol::unreadable(parseError);
    }
    const QJsonObject schema = document.object();
    const QJsonValue protocol = schema.value(QLatin1String("protocol"));
    const double number = protocol.toDouble();
    const bool whole = protocol.isDouble() && number == std::floor(number) && std::abs(number) <= INT_MAX;
    if (!document.isObject() || !schema.contains(QLatin1String("schemas")) || !whole) {
        return HerdrProtocol::failure(QStringLiteral("Unsupported Herdr schema document. Update Herdr and try again."));
    }
    return static_cast<int>(number);
}

// Session name to socket path for the visible sessions whose record names an absolute path; later records win.
QHash<QString, QString> readSocketPaths(const QByteArray& reply, const QStringList& visible)
{
    QHash<QString, QString> paths;
    const Result<QJsonObject> payload = HerdrProtocol::result(reply);
    // An unreadable reply gives an empty table, not an error.
    if (!payload) {
        return paths;
    }
    const QJsonArray sessions = payload->value(QLatin1String("sessions")).toArray();
    for (const QJsonValue& value : sessions) {
        const QJsonObject record = value.toObject();
        const QJsonValue name = record.value(QLatin1String("name"));
        const QJsonValue path = record.value(QLatin1String("socket_path"));
        if (name.isString() && visible.contains(name.toString()) && path.isString()
            && path.toString().startsWith(QLatin1Char('/'))) {
            paths.insert(name.toString(), path.toString());
        }
    }
    return paths;
}

} // namespace

// What one pass gathers before anything is published. visible is the part of running that the
// session override lets through, and failed is the part of visible whose agent list could not be
// read.
struct HerdrClient::PassResult {
    QStringList running;
    QStringList visible;
    QStringList failed;
    QList<HerdrAgent> agents;
};

// The PATH-style lookup is used only when no path has been set. A set path that is not an
// executable file gives nullopt and does not fall back to the lookup.
std::optional<QString> HerdrClient::resolveExecutable() const
{
    if (m_executablePath.isEmpty()) {
        return CommandLineTools::find(QStringLiteral("herdr"));
    }
    const QFileInfo file(m_executablePath);
    if (file.isFile() && file.isExecutable()) {
        return m_executablePath;
    }
    return std::nullopt;
}

void HerdrClient::chooseExecutable()
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Choose the installed herdr executable."));
    // A cancelled dialog returns an empty string, which leaves the present path as it was.
    if (!path.isEmpty()) {
        setExecutablePath(path);
    }
}

// Validates first and starts second: if the executable or the session name is refused, only the
// error is set, no preference is saved and no loop starts.
void HerdrClient::connect()
{
    disconnect(Reconnect::keep);

    const auto program = resolveExecutable();
    if (!program) {
        setError(notFound);
        return;
    }
    const QString sessionOverride = m_sessionName.trimmed();
    if (sessionOverride.startsWith(QLatin1Char('-'))) {
        setError(badOverride);
        return;
    }
    auto& preferences = SkelbrunePreferences::shared();
    // Stores the resolved path, so a program found by lookup is remembered as well as one chosen
    // by hand.
    preferences.setValue(QStringLiteral("herdrExecutable"), *program);
    preferences.setValue(QStringLiteral("herdrSessionOverride"), sessionOverride);
    checkIntegrations();

    publish(m_active, true, &HerdrClient::activeChanged);
    publish(m_connecting, true, &HerdrClient::connectingChanged);
    setError(std::nullopt);
    // Must be set before pollingLoop receives it. Work left over from an earlier connection holds
    // the old ID and so fails isCurrent().
    m_generation = QUuid::createUuid();

    m_refreshContinuation = std::make_shared<RefreshStream>();
    m_refreshContinuation->yield();  // the first pass

    // The handle is stored before its loop is called because a QCoro task runs at once, up to its
    // first suspension.
    m_heartbeat = platform::TaskHandle();
    heartbeatLoop(this, *m_heartbeat);
    m_polling = platform::TaskHandle();
    pollingLoop(this, *program, m_generation, m_refreshContinuation, sessionOverride, *m_polling);
}

// The order of the tests decides the text: connecting hides everything else, and a connected
// client reports its sessions even when m_error names some that failed.
QString HerdrClient::status() const
{
    if (m_connecting) {
        return QStringLiteral("Connecting…");
    }
    if (m_connected) {
        return QStringLiteral("Connected · ") + QString::number(m_sessionCount) + QStringLiteral(" sessions");
    }
    if (m_error) {
        return QStringLiteral("Connection unavailable");
    }
    return QStringLiteral("Not connected");
}

QCoro::Task<> HerdrClient::heartbeatLoop(QPointer<HerdrClient> hub, platform::TaskHandle task)
{
    while (hub && !task.isCancelled()) {
        // Chosen anew before each sleep, so a change in the event streams affects the next period
        // and not the one already running.
        const platform::Millis period = hub->m_eventTasks.isEmpty() ? heartbeatPeriod : heartbeatPeriodWithStreams;
        const bool slept = co_await task.sleep(period);
        if (!slept) {
            break;
        }
        // The client may have been deleted during the sleep, so the pointer is tested again before
        // use.
        if (hub && hub->m_refreshContinuation) {
            hub->m_refreshContinuation->yield();
        }
    }
    task.markFinished();
}

// Takes its arguments by value because the coroutine outlives the connect() call that supplies
// them.
QCoro::Task<> HerdrClient::pollingLoop(QPointer<HerdrClient> hub, QString program, QUuid generation,
                                       std::shared_ptr<RefreshStream> stream, QString sessionOverride,
                                       platform::TaskHandle task)
{
    if (!hub) {
        co_return;
    }
    // Arguments are built before co_await: GCC 12 miscompiles braced lists inside coroutine awaits.
    const QStringList schemaArguments{QStringLiteral("api"), QStringLiteral("schema"), QStringLiteral("--json")};
    const Result<QByteArray> schemaReply = co_await run(program, schemaArguments, herdrTimeout, task.token());
    const Result<int> protocol = schemaReply ? readSchema(*schemaReply) : Result<int>(schemaReply.failure());
    // Tested before the schema result is even looked at, so an outdated connection cannot report
    // its failure over a newer one.
    if (!hub || task.isCancelled() || !hub->isCurrent(generation)) {
        co_return;
    }
    if (!protocol) {
        hub->failAPICheck(protocol.error());
        co_return;
    }
    hub->m_apiProtocol = *protocol;

    for (;;) {
        // Awaited into a local: GCC 12 mishandles co_await inside a loop condition.
        const bool requested = co_await stream->next();
        if (!requested || !hub || task.isCancelled() || !hub->isCurrent(generation)) {
            co_return;
        }
        const PassOutcome outcome = co_await pass(hub, program, generation, sessionOverride, task);
        // A failed session list also counts as published, so the loop stays alive and tries again
        // at the next request.
        if (outcome == PassOutcome::stale) {
            co_return;
        }
    }
}

// Ends the connection attempt for good, unlike a failed pass: the heartbeat is cancelled and the
// stream finished, so no retry follows until connect() is called again.
void HerdrClient::failAPICheck(const QString& description)
{
    setError(QStringLiteral("Could not read Herdr’s API schema: ") + description);
    publish(m_connecting, false, &HerdrClient::connectingChanged);
    publish(m_active, false, &HerdrClient::activeChanged);
    platform::cancelAndClear(m_heartbeat);
    if (m_refreshContinuation) {
        m_refreshContinuation->finish();
    }
}

QCoro::Task<HerdrClient::PassOutcome> HerdrClient::pass(QPointer<HerdrClient> hub, QString program, QUuid generation,
                                                        QString sessionOverride, platform::TaskHandle task)
{
    // Needed after every co_await that precedes a use of hub. The null test comes first because
    // isCurrent() dereferences the pointer.
    const auto stale = [&] { return !hub || task.isCancelled() || !hub->isCurrent(generation); };

    const QStringList listArguments{QStringLiteral("session"), QStringLiteral("list"), QStringLiteral("--json")};
    const Result<QByteArray> listing = co_await run(program, listArguments, herdrTimeout, task.token());
    const Result<QStringList> running =
        listing ? HerdrProtocol::sessions(*listing) : Result<QStringList>(listing.failure());
    if (stale()) {
        co_return PassOutcome::stale;
    }
    if (!running) {
        hub->publishSessionListFailure(running.error());
        co_return PassOutcome::published;
    }

    PassResult result;
    result.running = *running;
    for (const QString& session : result.running) {
        // An empty override shows every running session; otherwise only an exact match is kept,
        // and no match leaves visible empty.
        if (sessionOverride.isEmpty() || session == sessionOverride) {
            result.visible.append(session);
        }
    }
    hub->m_socketPaths = readSocketPaths(*listing, result.visible);

    for (const QString& session : std::as_const(result.visible)) {
        const QStringList agentArguments{QStringLiteral("--session"), session, QStringLiteral("agent"),
                                         QStringLiteral("list")};
        const Result<QByteArray> reply = co_await run(program, agentArguments, herdrTimeout, task.token());
        const Result<QList<HerdrAgent>> rows =
            reply ? HerdrProtocol::agents(*reply, session, std::nullopt) : Result<QList<HerdrAgent>>(reply.failure());
        if (rows) {
            result.agents.append(*rows);
        } else {
            // One unreachable session does not end the pass; the agents of the others are still
            // published.
            result.failed.append(session);
        }
        if (stale()) {
            co_return PassOutcome::stale;
        }
    }
    if (stale()) {
        co_return PassOutcome::stale;
    }
    hub->publishPass(result);
    co_return PassOutcome::published;
}

// Applies a finished pass in two stages: first the lists, counts and error text, then the
// selection, which is checked against the new agents.
void HerdrClient::publishPass(const PassResult& result)
{
    // Copied before setAgents replaces the list, since the selected agent's former terminal is
    // needed for the comparison below.
    std::optional<HerdrAgent> remembered;
    if (m_selectedID) {
        for (const HerdrAgent& agent : std::as_const(m_agents)) {
            if (agent.id() == *m_selectedID) {
                remembered = agent;
                break;
            }
        }
    }

    setAgents(result.agents);
    // With three visible sessions and one failed, the count is 2: the client is connected, yet the
    // error names the missing session.
    publish(m_sessionCount, int(result.visible.size() - result.failed.size()), &HerdrClient::sessionCountChanged);
    // An override that hides a session also makes the inventory incomplete: with a and b running
    // and only a visible, the lists differ although nothing failed.
    setInventoryComplete(result.failed.isEmpty() && result.visible == result.running);
    setConnected(m_sessionCount > 0);
    publish(m_connecting, false, &HerdrClient::connectingChanged);
    if (result.visible.isEmpty()) {
        setError(noSessions);
    } else if (result.failed.isEmpty()) {
        setError(std::nullopt);
    } else {
        setError(QStringLiteral("Could not reach: ") + result.failed.join(QStringLiteral(", "))
                 + QStringLiteral(". Retrying automatically."));
    }
    // Recorded only after a session has really answered, so an attempt that reaches none does not
    // set it.
    if (m_connected) {
        SkelbrunePreferences::shared().setValue(QStringLiteral("herdrReconnect"), true);
    }
    updateEventStreams();

    if (!m_selectedID) {
        return;
    }
    const QString selected = *m_selectedID;
    const auto current = std::find_if(m_agents.cbegin(), m_agents.cend(),
                                      [&](const HerdrAgent& agent) { return agent.id() == selected; });
    const std::optional<QString> rememberedTerminal = remembered ? remembered->terminalID : std::nullopt;
    // The same ID with a different terminal is selected afresh. If the agent was not in the
    // previous list, the remembered terminal is nullopt, so any terminal it has now counts as a
    // change.
    if (current != m_agents.cend() && current->terminalID != rememberedTerminal) {
        // Copied because current points into m_agents, which the calls below might alter.
        const HerdrAgent reselect = *current;
        publish(m_selectedID, std::optional<QString>{}, &HerdrClient::selectedIDChanged);
        select(reselect, true);
    }
    // Selection is read again from here on, since select() may have changed or emptied it.
    if (!m_selectedID) {
        return;
    }
    // Presence is judged by the inventory and not by m_agents, so an ID found only there keeps its
    // selection.
    const QList<HerdrAgent> all = inventory().all;
    const QString stillSelected = *m_selectedID;
    const bool present = std::any_of(all.cbegin(), all.cend(),
                                     [&](const HerdrAgent& agent) { return agent.id() == stillSelected; });
    if (!present) {
        if (m_outputTask) {
            m_outputTask->cancel();
            m_outputTask.reset();
        }
        clearSelectionContent();
    }
}

// Used when the session list itself cannot be read. Agents are emptied before reconcileSelection()
// so that it works from the new, empty list.
void HerdrClient::publishSessionListFailure(const QString& description)
{
    setAgents({});
    setInventoryComplete(false);
    reconcileSelection();
    setConnected(false);
    publish(m_connecting, false, &HerdrClient::connectingChanged);
    setError(description + QStringLiteral(" Retrying automatically."));
}

// The published selection values emptied, in the order the views expect.
void HerdrClient::clearSelectionContent()
{
    publish(m_selectedID, std::optional<QString>{}, &HerdrClient::selectedIDChanged);
    publish(m_transcript, QList<AgentTranscriptMessage>{}, &HerdrClient::transcriptChanged);
    publish(m_visibleOutput, QString(), &HerdrClient::visibleOutputChanged);
    publish(m_output, QString(), &HerdrClient::outputChanged);
    publish(m_sessionDetails, AgentSessionDetails{}, &HerdrClient::sessionDetailsChanged);
}
