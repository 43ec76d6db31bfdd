/*
 * Keeps one agent on show and its content current. select fills the view from the caches, then
 * refreshSelectedOutput starts a follow loop: paneLoop reads terminal text and asks for history,
 * while historyLoop, for external and live Codex agents, asks for history alone. refreshHistory
 * skips a request whose key is already loading and otherwise starts loadHistory, which hands a
 * result that is still wanted to applyHistory. reconcileSelection checks the selection against the
 * current inventory and clears it when the agent is gone.
 */
#include "hub/HerdrClient.h"

#include "actions/HerdrProvider.h"
#include "bridges/CodexConversationReader.h"
#include "hub/HerdrProtocol.h"
#include "hub/HerdrSocket.h"
#include "hub/SkelbrunePreferences.h"
#include "local_agents/AgentTranscriptReader.h"
#include "platform/Clock.h"

#include <QStringDecoder>

#include <chrono>

// The selected agent: its terminal text, read every 0.5 s through the session socket or every second
// through the Herdr program, and its conversation, loaded by the transcript readers. Every result is
// applied only while its task, generation, ticket and the selection are still current.

namespace {

using namespace std::chrono_literals;

constexpr qsizetype cacheLimit = 20;
constexpr double paneReadTimeout = 8.0;
constexpr platform::Millis socketReadPeriod = 500ms;
constexpr platform::Millis commandReadPeriod = 1s;
constexpr platform::Millis historyPeriod = 1s;

const QString interactiveOnly =
    QStringLiteral("Use the interactive terminal for this provider’s full conversation and controls.");
const QString noIdentity = QStringLiteral(
    "This terminal has not reported its conversation identity. Choose Link exact conversation to view its history.");
const QString noMessages = QStringLiteral("No conversation messages available yet.");
const QString notUtf8 = QStringLiteral("Terminal output is not valid UTF-8 text.");

// Marks the task finished however its coroutine ends.
struct FinishOnExit {
    platform::TaskHandle task;
    ~FinishOnExit() { task.markFinished(); }
};

// Rejects the whole text on a malformed sequence. A character cut off at the end counts as one
// too, because a stateless decoder keeps nothing back for a later call.
Result<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The QString type matters: the decoder's call operator returns a lazy object, and hasError
    // can report a problem only after the conversion has run.
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return HerdrProtocol::failure(notUtf8);
    }
    return text;
}

// The pane's visible text: through the session socket when there is one, else the Herdr program.
QCoro::Task<Result<QString>> readTerminal(QString program, HerdrAgent agent, std::optional<QString> socketPath,
                                          platform::CancelToken cancel)
{
    if (socketPath) {
        co_return co_await HerdrSocket::read(*socketPath, agent.paneID, QStringLiteral("visible"), cancel);
    }
    const QStringList arguments = agent.commandPrefix()
        + QStringList{QStringLiteral("pane"), QStringLiteral("read"), agent.paneID, QStringLiteral("--source"),
                      QStringLiteral("visible"), QStringLiteral("--format"), QStringLiteral("text")};
    const Result<QByteArray> output = co_await HerdrClient::run(program, arguments, paneReadTimeout);
    if (!output) {
        co_return output.failure();
    }
    co_return decodeUtf8(*output);
}

QCoro::Task<Result<AgentTranscriptSnapshot>> fetchSnapshot(HerdrAgent agent, std::optional<QString> reference,
                                                           std::optional<QString> kind, platform::CancelToken cancel)
{
    // A live conversation is identified by its pane id, so reference and kind play no part here;
    // other agents are loaded by those two.
    if (agent.isCodexLive()) {
        const auto reader = CodexConversationReader::shared();
        co_return co_await reader->read(agent.paneID);
    }
    const auto reader = AgentTranscriptReader::shared();
    co_return co_await reader->load(reference, kind, agent.provider, cancel);
}

std::optional<HerdrAgent> findByID(const QList<HerdrAgent>& agents, const QString& id)
{
    for (const HerdrAgent& agent : agents) {
        if (agent.id() == id) {
            return agent;
        }
    }
    return std::nullopt;
}

} // namespace

// Puts an agent on show. The seen time is set before the early return, so choosing the agent that
// is already selected still counts as seeing it.
void HerdrClient::select(const HerdrAgent& agent, bool markSeen)
{
    // This can be a different agent from the one passed in, so the id, the cache key and the loops
    // below go by the target.
    const HerdrAgent target = openingAgent(agent);
    const QString id = target.id();
    if (markSeen) {
        QHash<QString, QDateTime> seen = m_seenAt;
        seen.insert(id, platform::now());
        publish(m_seenAt, seen, &HerdrClient::seenAtChanged);
    }
    if (m_selectedID == id) {
        // Also in fixture mode: a stopped follow task starts again, nothing on show changes.
        if (!m_outputTask) {
            refreshSelectedOutput(target);
        }
        return;
    }
    const QString key = historyKey(target);
    // Recorded now, so refreshHistory finds this key already on show and does not publish the
    // cached conversation a second time.
    m_displayedHistoryKey = key;
    const auto history = m_historyCache.constFind(key);
    const bool hasHistory = history != m_historyCache.constEnd();
    publish(m_transcript, hasHistory ? history->messages : QList<AgentTranscriptMessage>{},
            &HerdrClient::transcriptChanged);
    publish(m_sessionDetails, hasHistory ? history->details : AgentSessionDetails{}, &HerdrClient::sessionDetailsChanged);
    publish(m_transcriptNotice, std::optional<QString>{}, &HerdrClient::transcriptNoticeChanged);
    const auto text = m_outputCache.constFind(key);
    const bool hasText = text != m_outputCache.constEnd();
    publish(m_visibleOutput, hasText ? *text : QString(), &HerdrClient::visibleOutputChanged);
    publish(m_output, hasText ? *text : QString(), &HerdrClient::outputChanged);
    // False when nothing is cached, which separates a terminal that has not been read yet from one
    // that is blank.
    publish(m_hasLoadedOutput, hasText, &HerdrClient::hasLoadedOutputChanged);
    publish(m_outputError, std::optional<QString>{}, &HerdrClient::outputErrorChanged);
    // Published after the content, so a view that reacts to the new id finds this agent's text and
    // messages, not those of the agent before.
    publish(m_selectedID, std::optional<QString>(id), &HerdrClient::selectedIDChanged);
    if (SkelbrunePreferences::isFixture()) {
        return;
    }
    // The follow loop asks for the same history as soon as it starts; while this load runs, the
    // in-flight key turns that second request into a no-op.
    refreshHistory(target);
    refreshSelectedOutput(target);
}

// Run after discovery passes. An agent that now opens as another one moves the selection there. An
// external or live Codex agent gets its history refreshed, but only while it is being followed, so
// a follow that was stopped stays stopped.
void HerdrClient::reconcileSelection()
{
    if (!m_selectedID) {
        return;
    }
    const QString selected = *m_selectedID;
    if (const auto found = findByID(inventory().all, selected)) {
        const HerdrAgent opening = openingAgent(*found);
        if (opening.id() != found->id()) {
            select(opening, true);
        } else if ((found->isExternal() || found->isCodexLive()) && m_outputTask) {
            refreshHistory(*found);
        }
        return;
    }
    platform::cancelAndClear(m_outputTask);
    if (m_historyTask) {
        m_historyTask->cancel();  // the field keeps the cancelled task
    }
    // The new ticket turns away a load still under way, and clearing the in-flight key lets the
    // same conversation load again if the agent comes back.
    m_historyTicket = QUuid::createUuid();
    m_historyInFlight.reset();
    clearSelectionContent();
}

// Leaves the content on show. The emptied field is what tells a later select of the same agent to
// start following again.
void HerdrClient::stopSelectedOutput() { platform::cancelAndClear(m_outputTask); }

void HerdrClient::refreshSelectedOutput(const HerdrAgent& agent)
{
    // The old loop is cancelled before its handle is replaced; without that, two loops could
    // follow the selection side by side.
    platform::cancelAndClear(m_outputTask);
    m_outputTask = platform::TaskHandle();
    if (agent.isExternal() || agent.isCodexLive()) {
        historyLoop(this, agent.id(), *m_outputTask);
    } else {
        paneLoop(this, agent, m_generation, *m_outputTask);
    }
}

// Holds only the id and looks the row up each second, ending when the selection moves on or the
// row disappears. The refresh is not awaited, so a slow load does not hold up the rhythm; rounds
// that fall within it return at the in-flight test.
QCoro::Task<> HerdrClient::historyLoop(QPointer<HerdrClient> hub, QString agentID, platform::TaskHandle task)
{
    const FinishOnExit finish{task};
    while (!task.isCancelled()) {
        if (!hub || hub->m_selectedID != agentID) {
            co_return;
        }
        const auto row = findByID(hub->inventory().all, agentID);
        if (!row) {
            co_return;
        }
        // The current row, so a changed conversation reference is followed.
        hub->refreshHistory(*row);
        const bool slept = co_await task.sleep(historyPeriod);
        if (!slept) {
            co_return;
        }
    }
}

// Keeps the agent as it was when selected, because followsTerminal compares that terminal id with
// the current rows. The history request uses the current row instead, so a changed conversation
// reference is picked up.
QCoro::Task<> HerdrClient::paneLoop(QPointer<HerdrClient> hub, HerdrAgent agent, QUuid generation,
                                    platform::TaskHandle task)
{
    const FinishOnExit finish{task};
    if (!hub) {
        co_return;
    }
    const auto program = hub->resolveExecutable();
    if (!program) {
        co_return;
    }
    const QString id = agent.id();
    // Asked again after each wait, since the task, the hub, the connection generation or the
    // selection may have changed meanwhile. The hub is tested before the parts that use it.
    const auto current = [&] {
        return !task.isCancelled() && hub && hub->isCurrent(generation) && hub->m_selectedID == id;
    };
    for (;;) {
        if (!current() || !hub->followsTerminal(agent)) {
            co_return;
        }
        hub->refreshHistory(findByID(hub->managedAgents(), id).value_or(agent));

        std::optional<QString> socketPath;
        // Looked up each round, so a socket that appears or goes away changes the way of reading
        // without a restart. An agent with a machine is read through the program, even if its
        // session name has a local socket path.
        if (!agent.machine && hub->m_socketPaths.contains(agent.session)) {
            socketPath = hub->m_socketPaths.value(agent.session);
        }
        const Result<QString> text = co_await readTerminal(*program, agent, socketPath, task.token());
        if (!current()) {
            co_return;
        }
        if (text) {
            hub->showOutput(agent, *text);
        } else {
            // A failed read does not end the loop; the next round tries again after the usual
            // pause.
            hub->showOutputError(text.error());
        }

        const bool viaSocket = hub->m_socketPaths.contains(agent.session);
        const bool slept = co_await task.sleep(viaSocket ? socketReadPeriod : commandReadPeriod);
        if (!slept) {
            co_return;
        }
    }
}

// Whether the agent's pane still runs the terminal it was selected with.
bool HerdrClient::followsTerminal(const HerdrAgent& agent) const
{
    // The pane id alone is not enough: a row with the same id whose terminal id went from t1 to t2
    // is no longer a match, and paneLoop ends.
    const QString id = agent.id();
    const QList<HerdrAgent> managed = managedAgents();
    return std::any_of(managed.cbegin(), managed.cend(), [&](const HerdrAgent& row) {
        return row.id() == id && row.terminalID == agent.terminalID;
    });
}

void HerdrClient::showOutput(const HerdrAgent& agent, const QString& text)
{
    // Unchanged text is not published again. The loaded flag and the cleared error below are still
    // needed then, for instance when a read succeeds after a failure and brings the same text.
    if (m_visibleOutput != text) {
        publish(m_visibleOutput, text, &HerdrClient::visibleOutputChanged);
        publish(m_output, text, &HerdrClient::outputChanged);
    }
    if (m_outputCache.size() >= cacheLimit) {
        m_outputCache.clear();
    }
    m_outputCache.insert(historyKey(agent), text);
    publish(m_hasLoadedOutput, true, &HerdrClient::hasLoadedOutputChanged);
    publish(m_outputError, std::optional<QString>{}, &HerdrClient::outputErrorChanged);
}

// Set again after every failed read, so the views hear of each retry.
void HerdrClient::showOutputError(const QString& description)
{
    m_outputError = description;
    emit outputErrorChanged();
    emit changed();
}

// Starts a load unless one for the same key is running, so the loops can call it every round. A
// request for another key cancels the load before it.
void HerdrClient::refreshHistory(const HerdrAgent& agent)
{
    if (!agent.machine && !agent.isExternal() && !agent.isCodexLive()) {
        const auto provider = HerdrProvider::find(agent.provider);
        // For a managed agent without a machine, only these two providers go on to a load; another
        // one gets an empty conversation and the notice. External agents, live Codex ones and
        // those with a machine skip this test.
        if (!provider || (provider->id != QLatin1String("codex") && provider->id != QLatin1String("claude"))) {
            publish(m_transcript, QList<AgentTranscriptMessage>{}, &HerdrClient::transcriptChanged);
            publish(m_sessionDetails, AgentSessionDetails{}, &HerdrClient::sessionDetailsChanged);
            publish(m_transcriptNotice, std::optional<QString>(interactiveOnly), &HerdrClient::transcriptNoticeChanged);
            return;
        }
    }
    const QString key = historyKey(agent);
    // The same agent can come to have a different conversation. Its cached content, or an empty
    // view, replaces the old one at once, so the wrong messages do not stay up during the load.
    if (m_selectedID == agent.id() && m_displayedHistoryKey != key) {
        m_displayedHistoryKey = key;
        showHistory(key);
    }
    if (m_historyInFlight == key) {
        return;  // a load for this key is already running
    }
    if (m_historyTask) {
        m_historyTask->cancel();
    }
    m_historyTicket = QUuid::createUuid();
    // Set before loadHistory is called, because that coroutine starts running at once and clears
    // this field when it completes.
    m_historyInFlight = key;

    const auto [reference, kind] = linkedReference(agent);
    // Nothing can be loaded without a reference. Releasing the in-flight key lets the next round
    // try again, so a link made in the meantime is picked up.
    if (agent.isExternal() && !reference) {
        m_historyInFlight.reset();
        publish(m_transcriptNotice, std::optional<QString>(noIdentity), &HerdrClient::transcriptNoticeChanged);
        return;
    }
    m_historyTask = platform::TaskHandle();
    loadHistory(this, agent, key, reference, kind, m_historyTicket, m_generation, *m_historyTask);
}

// The cached conversation of `key` (or none), with the notice cleared.
void HerdrClient::showHistory(const QString& key)
{
    const auto cached = m_historyCache.constFind(key);
    const bool hasCached = cached != m_historyCache.constEnd();
    publish(m_transcript, hasCached ? cached->messages : QList<AgentTranscriptMessage>{},
            &HerdrClient::transcriptChanged);
    publish(m_sessionDetails, hasCached ? cached->details : AgentSessionDetails{}, &HerdrClient::sessionDetailsChanged);
    publish(m_transcriptNotice, std::optional<QString>{}, &HerdrClient::transcriptNoticeChanged);
}

QCoro::Task<> HerdrClient::loadHistory(QPointer<HerdrClient> hub, HerdrAgent agent, QString key,
                                       std::optional<QString> reference, std::optional<QString> kind, QUuid ticket,
                                       QUuid generation, platform::TaskHandle task)
{
    const FinishOnExit finish{task};
    const Result<AgentTranscriptSnapshot> snapshot = co_await fetchSnapshot(agent, reference, kind, task.token());
    // A stale load returns without touching m_historyInFlight, since the key there may by now
    // belong to a newer load. The ticket identifies the request and the generation the connection
    // it was made under.
    if (task.isCancelled() || !hub || hub->m_historyTicket != ticket || !hub->isCurrent(generation)) {
        co_return;
    }
    // Released before the selection is tested, so that coming back to this agent can start a new
    // load.
    hub->m_historyInFlight.reset();
    if (hub->m_selectedID != agent.id()) {
        co_return;  // another agent is on show: neither shown nor cached
    }
    hub->applyHistory(key, snapshot);
}

void HerdrClient::applyHistory(const QString& key, const Result<AgentTranscriptSnapshot>& snapshot)
{
    // Only the notice changes on failure: the messages already on show and the cached copy stay as
    // they were.
    if (!snapshot) {
        publish(m_transcriptNotice, std::optional<QString>(snapshot.error()), &HerdrClient::transcriptNoticeChanged);
        return;
    }
    publish(m_sessionDetails, snapshot->details, &HerdrClient::sessionDetailsChanged);
    // With 20 conversations held, a new key empties the cache first, while a refresh of a key
    // already in it leaves the other 19 alone.
    if (m_historyCache.size() >= cacheLimit && !m_historyCache.contains(key)) {
        m_historyCache.clear();
    }
    m_historyCache.insert(key, *snapshot);
    publish(m_transcript, snapshot->messages, &HerdrClient::transcriptChanged);
    // An empty conversation counts as a successful load, so it is cached and explained by a
    // notice; the first message that arrives clears the notice.
    publish(m_transcriptNotice, snapshot->messages.isEmpty() ? std::optional<QString>(noMessages) : std::nullopt,
            &HerdrClient::transcriptNoticeChanged);
}
