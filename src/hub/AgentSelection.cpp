/*
 * Keeps one agent on show and publishes its terminal text and its conversation through the hub.
 * Selecting an agent first publishes whatever the two caches hold for it, then starts a
 * conversation load and a follow loop: paneLoop rereads a Herdr pane, while historyLoop serves
 * outside agents and live Codex conversations, which have no pane text here. Both loops call
 * refreshHistory on each turn, and loadHistory hands its result to applyHistory. The coroutines
 * are static and reach the selection through their HubTask, so after a suspension they must check
 * that the task is not stale and the agent is still selected before they publish.
 */
#include "hub/AgentSelection.h"

#include "hub/AgentInventory.h"
#include "hub/HerdrClientRun.h"
#include "hub/HerdrConnection.h"
#include "hub/Publish.h"

#include "bridges/CodexConversationReader.h"
#include "hub/HerdrSocket.h"
#include "hub/LightTracker.h"
#include "local_agents/AgentTranscriptReader.h"
#include "model/AgentProvider.h"
#include "model/HerdrProtocol.h"
#include "model/HerdrProvider.h"
#include "platform/Clock.h"
#include "preferences/SkelbrunePreferences.h"

#include <QStringDecoder>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Applies to each of the two caches by itself; a full cache is emptied whole, with no order of age
// kept.
constexpr qsizetype cacheLimit = 20;
// Bounds a read through the Herdr program only; the socket read is not given this limit.
constexpr std::chrono::seconds paneReadTimeout{8};
constexpr platform::Millis socketReadPeriod = 500ms;
constexpr platform::Millis commandReadPeriod = 1s;
constexpr platform::Millis historyPeriod = 1s;

const QString interactiveOnly =
    QStringLiteral("Use the interactive terminal for this provider’s full conversation and controls.");
const QString noIdentity = QStringLiteral(
    "This terminal has not reported its conversation identity. Choose Link conversation… in the ··· menu to view its history.");
const QString noMessages = QStringLiteral("No conversation messages available yet.");

// Marks the task finished however its coroutine ends.
struct FinishOnExit {
    // select looks at isFinished to decide whether an agent that is already selected needs a new
    // loop, so every early co_return has to mark the task.
    platform::TaskHandle task;
    ~FinishOnExit() { task.markFinished(); }
};

Result<QString> decodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the bytes an error instead of holding it
    // back for a next call. The decoding runs when the result is converted to QString, so hasError
    // means something only after that line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return HerdrProtocol::failure(HerdrProtocol::notUtf8);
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
    const Result<QByteArray> output = co_await HerdrClientRun::run(program, arguments, paneReadTimeout, cancel);
    if (!output) {
        co_return output.failure();
    }
    co_return decodeUtf8(*output);
}

// A live Codex conversation is found by its paneID alone, so reference and kind play no part in
// that branch. The arguments are taken by value because the coroutine can outlive the caller's
// variables.
QCoro::Task<Result<AgentTranscriptSnapshot>> fetchSnapshot(HerdrAgent agent, std::optional<QString> reference,
                                                           std::optional<QString> kind, platform::CancelToken cancel)
{
    if (agent.isCodexLive()) {
        const auto reader = CodexConversationReader::shared();
        co_return co_await reader->read(agent.paneID, cancel);
    }
    const auto reader = AgentTranscriptReader::shared();
    co_return co_await reader->load(reference, kind, agent.provider, cancel);
}

} // namespace

AgentSelection::AgentSelection(HerdrClient& hub) : m_hub(hub) {}

// The coroutines use this object through their task, so both are cancelled before its members go.
AgentSelection::~AgentSelection()
{
    platform::cancelAndClear(m_outputTask);
    platform::cancelAndClear(m_historyTask);
}

AgentSelection& AgentSelection::of(const HubTask& task) { return *task.hub().m_selection; }

QString AgentSelection::historyKey(const HerdrAgent& agent)
{
    // The terminal and the linked reference belong to the key, so a new terminal in the same pane
    // or a changed link gets its own cache entry. Missing parts count as empty, and the separator
    // keeps neighbouring fields apart: "ab" with "c" differs from "a" with "bc".
    const auto [reference, kind] = HerdrClient::linkedReference(agent);
    return QStringList{agent.id(), agent.terminalID.value_or(QString()), kind.value_or(QString()),
                       reference.value_or(QString())}
        .join(QChar(0x1F));
}

void AgentSelection::followPass(const std::optional<HerdrAgent>& remembered)
{
    if (!m_selectedID) {
        return;
    }
    const QString selected = *m_selectedID;
    // Only the hub's own panes are searched for a changed terminal; agents of other machines just
    // take part in the presence check below.
    const QList<HerdrAgent>& panes = m_hub.m_inventory->agents();
    const auto current = std::find_if(panes.cbegin(), panes.cend(),
                                      [&](const HerdrAgent& agent) { return agent.id() == selected; });
    const std::optional<QString> rememberedTerminal = remembered ? remembered->terminalID : std::nullopt;
    if (current != panes.cend() && current->terminalID != rememberedTerminal) {
        const HerdrAgent reselect = *current;
        // Emptied first because select returns early for an ID that is already selected and would
        // leave the old terminal's content on show.
        publishValue(m_selectedID, std::optional<QString>{}, m_hub, &HerdrClient::selectedIDChanged);
        select(reselect, true);
    }
    if (!m_selectedID) {
        return;
    }
    const QList<HerdrAgent> all = m_hub.m_inventory->inventory().all;
    // Read afresh, since select may have opened a different agent than the one this pass began
    // with.
    const QString stillSelected = *m_selectedID;
    const bool present = std::any_of(all.cbegin(), all.cend(),
                                     [&](const HerdrAgent& agent) { return agent.id() == stillSelected; });
    if (!present) {
        // A conversation load still running is left alone: when it ends it finds another selection
        // and drops its result.
        platform::cancelAndClear(m_outputTask);
        clearContent();
    }
}

void AgentSelection::dropHistory()
{
    if (m_historyTask) {
        m_historyTask->cancel();  // the field keeps the cancelled task
    }
    // A cancelled load returns at its stale check without resetting this, and a key left here
    // would make refreshHistory skip the next load for it.
    m_historyInFlight.reset();
    m_historyCache.clear();
    m_outputCache.clear();
}

void AgentSelection::clearConversation()
{
    publishValue(m_sessionDetails, AgentSessionDetails{}, m_hub);
    publishValue(m_transcript, QList<AgentTranscriptMessage>{}, m_hub);
    publishValue(m_transcriptNotice, std::optional<QString>{}, m_hub);
}

void AgentSelection::clearOutput()
{
    publishValue(m_selectedID, std::optional<QString>{}, m_hub, &HerdrClient::selectedIDChanged);
    publishValue(m_output, QString(), m_hub);
    publishValue(m_hasLoadedOutput, false, m_hub);
    publishValue(m_outputError, std::optional<QString>{}, m_hub);
}

// The published selection values emptied, in the order the views expect.
void AgentSelection::clearContent()
{
    publishValue(m_selectedID, std::optional<QString>{}, m_hub, &HerdrClient::selectedIDChanged);
    publishValue(m_transcript, QList<AgentTranscriptMessage>{}, m_hub);
    publishValue(m_visibleOutput, QString(), m_hub);
    publishValue(m_output, QString(), m_hub);
    publishValue(m_sessionDetails, AgentSessionDetails{}, m_hub);
}

void AgentSelection::select(const HerdrAgent& agent, bool markSeen)
{
    // The row clicked may stand for another conversation, so from here on the target's ID is the
    // one marked seen, compared and published.
    const HerdrAgent target = m_hub.m_inventory->openingAgent(agent);
    const QString id = target.id();
    if (markSeen) {
        m_hub.m_lights->markSeen(id);
    }
    if (m_selectedID == id) {
        // Also in fixture mode: a stopped or ended follow task starts again, nothing on show changes.
        if (!m_outputTask || m_outputTask->isFinished()) {
            refreshSelectedOutput(target);
        }
        return;
    }
    const QString key = historyKey(target);
    // Noted before refreshHistory runs, which would otherwise take the key as new and publish the
    // cached conversation a second time.
    m_displayedHistoryKey = key;
    const auto history = m_historyCache.constFind(key);
    const bool hasHistory = history != m_historyCache.constEnd();
    publishValue(m_transcript, hasHistory ? history->messages : QList<AgentTranscriptMessage>{},
                 m_hub);
    publishValue(m_sessionDetails, hasHistory ? history->details : AgentSessionDetails{},
                 m_hub);
    publishValue(m_transcriptNotice, std::optional<QString>{}, m_hub);
    const auto text = m_outputCache.constFind(key);
    const bool hasText = text != m_outputCache.constEnd();
    publishValue(m_visibleOutput, hasText ? *text : QString(), m_hub);
    publishValue(m_output, hasText ? *text : QString(), m_hub);
    publishValue(m_hasLoadedOutput, hasText, m_hub);
    publishValue(m_outputError, std::optional<QString>{}, m_hub);
    // Published after the content, so a listener of selectedIDChanged already reads the new
    // agent's text and conversation.
    publishValue(m_selectedID, std::optional<QString>(id), m_hub, &HerdrClient::selectedIDChanged);
    if (SkelbrunePreferences::isFixture()) {
        return;
    }
    // The follow loop asks for the same conversation on its first turn; while this load runs, the
    // matching key in m_historyInFlight turns that into a no-op.
    refreshHistory(target);
    refreshSelectedOutput(target);
}

void AgentSelection::reconcile()
{
    if (!m_selectedID) {
        return;
    }
    const QString selected = *m_selectedID;
    // Three outcomes: the selected row is still listed and stays or moves to the conversation it
    // now opens; it is gone but its terminal lives on as a listed conversation; or it is gone
    // altogether and the selection is cleared.
    if (const auto found = findByID(m_hub.m_inventory->inventory().all, selected)) {
        const HerdrAgent opening = m_hub.m_inventory->openingAgent(*found);
        if (opening.id() != found->id()) {
            select(opening, true);
        } else if ((found->isExternal() || found->isCodexLive()) && m_outputTask) {
            // Loads at once instead of waiting out the loop's pause. Managed panes are left to
            // their own loop, and without a follow task nothing is reloaded.
            refreshHistory(*found);
        }
        return;
    }
    // A terminal whose row became the live conversation it runs goes on as that conversation.
    if (const auto terminal = findByID(m_hub.m_inventory->externalAgents(), selected)) {
        const HerdrAgent opening = m_hub.m_inventory->openingAgent(*terminal);
        // The conversation must itself be listed, or the selection would point at a row the views
        // do not have; in that case it is cleared below.
        if (opening.id() != selected && findByID(m_hub.m_inventory->inventory().all, opening.id())) {
            select(opening, true);
            return;
        }
    }
    platform::cancelAndClear(m_outputTask);
    if (m_historyTask) {
        m_historyTask->cancel();  // the field keeps the cancelled task
    }
    m_historyInFlight.reset();
    clearContent();
}

void AgentSelection::stopOutput() { platform::cancelAndClear(m_outputTask); }

void AgentSelection::showScreen(const QString& screen)
{
    publishValue(m_visibleOutput, screen, m_hub);
}

void AgentSelection::forgetClosed(const QString& agentID)
{
    stopOutput();
    if (m_selectedID == agentID) {
        clearContent();
    }
}

void AgentSelection::refreshSelectedOutput(const HerdrAgent& agent)
{
    platform::cancelAndClear(m_outputTask);
    // A QCoro task runs at once up to its first suspension, so the new handle has to be in place
    // before either loop starts. The returned Task is dropped and the coroutine carries on by
    // itself.
    m_outputTask = platform::TaskHandle();
    if (agent.isExternal() || agent.isCodexLive()) {
        historyLoop(HubTask(m_hub, *m_outputTask), agent.id());
    } else {
        paneLoop(HubTask(m_hub, *m_outputTask, m_hub.m_connection->generation()), agent);
    }
}

QCoro::Task<> AgentSelection::historyLoop(HubTask task, QString agentID)
{
    const FinishOnExit finish{task.handle()};
    // Staleness is tested first, so a stale task never gets as far as of(task). The test runs
    // again after each pause, which ends the loop once another agent is selected.
    while (!task.stale() && of(task).m_selectedID == agentID) {
        const auto row = findByID(task.hub().m_inventory->inventory().all, agentID);
        if (!row) {
            co_return;
        }
        // The current row, so a changed conversation reference is followed.
        of(task).refreshHistory(*row);
        const bool slept = co_await task.sleep(historyPeriod);
        if (!slept) {
            co_return;
        }
    }
}

QCoro::Task<> AgentSelection::paneLoop(HubTask task, HerdrAgent agent)
{
    const FinishOnExit finish{task.handle()};
    if (task.stale()) {
        co_return;
    }
    // Needed even when a socket will serve the reads, because a later turn may have to fall back
    // to the program.
    const auto program = task.hub().m_connection->resolveExecutable();
    if (!program) {
        // Said where the output would be; the next selection of the agent tries again.
        of(task).showOutputError(HerdrProtocol::notFound);
        co_return;
    }
    const QString id = agent.id();
    // The selection can change during any suspension, so this is asked at the start of a turn and
    // again after the read, before the text is shown.
    const auto current = [&] { return !task.stale() && of(task).m_selectedID == id; };
    for (;;) {
        // A pane that now runs another terminal ends the loop, so its text is not filed under the
        // old one; for the hub's own panes followPass selects the agent again.
        if (!current() || !of(task).followsTerminal(agent)) {
            co_return;
        }
        // Takes the current row rather than the copy from the selection, so a link made meanwhile
        // is followed.
        of(task).refreshHistory(findByID(task.hub().m_inventory->managedAgents(), id).value_or(agent));

        // Fetched on every turn, so a socket that appears or goes away changes the way of reading
        // from the next turn on.
        const QHash<QString, QString> socketPaths = task.hub().m_connection->socketPaths();
        std::optional<QString> socketPath;
        // An agent on another machine is read through the program even if a socket is listed under
        // the same session name.
        if (!agent.machine && socketPaths.contains(agent.session)) {
            socketPath = socketPaths.value(agent.session);
        }
        const Result<QString> text = co_await readTerminal(*program, agent, socketPath, task.token());
        if (!current()) {
            co_return;
        }
        // A failed read does not end the loop: the last text stays on show beside the error, and
        // the next turn tries again.
        if (text) {
            of(task).showOutput(agent, *text);
        } else {
            of(task).showOutputError(text.error());
        }

        const bool viaSocket = task.hub().m_connection->socketPaths().contains(agent.session);
        const bool slept = co_await task.sleep(viaSocket ? socketReadPeriod : commandReadPeriod);
        if (!slept) {
            co_return;
        }
    }
}

// Whether the agent's pane still runs the terminal it was selected with.
bool AgentSelection::followsTerminal(const HerdrAgent& agent) const
{
    const QString id = agent.id();
    const QList<HerdrAgent> managed = m_hub.m_inventory->managedAgents();
    // Two rows without a terminal ID compare equal, so a pane that never reported one keeps being
    // followed.
    return std::any_of(managed.cbegin(), managed.cend(), [&](const HerdrAgent& row) {
        return row.id() == id && row.terminalID == agent.terminalID;
    });
}

void AgentSelection::showOutput(const HerdrAgent& agent, const QString& text)
{
    // Unchanged text is not published again, though the cache entry and the loaded state below are
    // still renewed.
    if (m_visibleOutput != text) {
        publishValue(m_visibleOutput, text, m_hub);
        publishValue(m_output, text, m_hub);
    }
    if (m_outputCache.size() >= cacheLimit) {
        m_outputCache.clear();
    }
    m_outputCache.insert(historyKey(agent), text);
    publishValue(m_hasLoadedOutput, true, m_hub);
    publishValue(m_outputError, std::optional<QString>{}, m_hub);
}

// Set again after every failed read, so the views hear of each retry.
void AgentSelection::showOutputError(const QString& description)
{
    m_outputError = description;
    emit m_hub.changed();
}

void AgentSelection::setTranscriptNotice(const std::optional<QString>& notice)
{
    publishValue(m_transcriptNotice, notice, m_hub);
}

void AgentSelection::refreshHistory(const HerdrAgent& agent)
{
    // Only a local pane must have a known provider with a matching program; the other kinds go
    // straight on to loading. The early return starts no load and leaves the key in flight as it
    // was.
    if (!agent.machine && !agent.isExternal() && !agent.isCodexLive()) {
        const auto provider = HerdrProvider::find(agent.provider);
        if (!provider || !providerOfProgram(provider->id)) {
            publishValue(m_transcript, QList<AgentTranscriptMessage>{}, m_hub);
            publishValue(m_sessionDetails, AgentSessionDetails{}, m_hub);
            publishValue(m_transcriptNotice, std::optional<QString>(interactiveOnly),
                         m_hub);
            return;
        }
    }
    const QString key = historyKey(agent);
    // The selected agent's link or terminal changed, so the old conversation gives way at once to
    // the cached one of the new key, or to none, until the load ends. An agent that is not
    // selected changes nothing on show.
    if (m_selectedID == agent.id() && m_displayedHistoryKey != key) {
        m_displayedHistoryKey = key;
        showHistory(key);
    }
    // Callers may ask far more often than a load takes: with historyLoop asking each second, a
    // load of three seconds still runs only once.
    if (m_historyInFlight == key) {
        return;  // a load for this key is already running
    }
    if (m_historyTask) {
        m_historyTask->cancel();
    }
    // Set before loadHistory starts, since a load that completes without suspending resets it
    // right away. Overwriting an older key is sound because that load was cancelled above and will
    // not touch this field.
    m_historyInFlight = key;

    const auto [reference, kind] = HerdrClient::linkedReference(agent);
    // Nothing can be looked up without a reference. The key is released again, so a later call is
    // not mistaken for a repeat, and the earlier load is already cancelled, so it cannot replace
    // this notice.
    if (agent.isExternal() && !reference) {
        m_historyInFlight.reset();
        publishValue(m_transcriptNotice, std::optional<QString>(noIdentity),
                     m_hub);
        return;
    }
    m_historyTask = platform::TaskHandle();
    loadHistory(HubTask(m_hub, *m_historyTask, m_hub.m_connection->generation()), agent, key, reference, kind);
}

// The cached conversation of `key` (or none), with the notice cleared.
void AgentSelection::showHistory(const QString& key)
{
    const auto cached = m_historyCache.constFind(key);
    const bool hasCached = cached != m_historyCache.constEnd();
    publishValue(m_transcript, hasCached ? cached->messages : QList<AgentTranscriptMessage>{},
                 m_hub);
    publishValue(m_sessionDetails, hasCached ? cached->details : AgentSessionDetails{},
                 m_hub);
    publishValue(m_transcriptNotice, std::optional<QString>{}, m_hub);
}

QCoro::Task<> AgentSelection::loadHistory(HubTask task, HerdrAgent agent, QString key, std::optional<QString> reference,
                                          std::optional<QString> kind)
{
    const FinishOnExit finish{task.handle()};
    const Result<AgentTranscriptSnapshot> snapshot = co_await fetchSnapshot(agent, reference, kind, task.token());
    // A newer load, a reconciliation or a disconnect cancels the task first.
    if (task.stale()) {
        co_return;
    }
    AgentSelection& selection = of(task);
    // Released even when the result is dropped below; otherwise the next refresh for this key
    // would believe the load was still running.
    selection.m_historyInFlight.reset();
    if (selection.m_selectedID != agent.id()) {
        co_return;  // another agent is on show: neither shown nor cached
    }
    selection.applyHistory(key, snapshot);
}

void AgentSelection::applyHistory(const QString& key, const Result<AgentTranscriptSnapshot>& snapshot)
{
    // On failure only the notice changes: the conversation on show stays, and the cache keeps its
    // last good copy.
    if (!snapshot) {
        publishValue(m_transcriptNotice, std::optional<QString>(snapshot.error()),
                     m_hub);
        return;
    }
    publishValue(m_sessionDetails, snapshot->details, m_hub);
    // A known key is replaced in place. With 20 entries, a reload of one of them keeps all 20,
    // while a 21st key empties the cache and is then its only entry.
    if (m_historyCache.size() >= cacheLimit && !m_historyCache.contains(key)) {
        m_historyCache.clear();
    }
    m_historyCache.insert(key, *snapshot);
    publishValue(m_transcript, snapshot->messages, m_hub);
    // An empty conversation is a success: it is cached like any other and explained by the notice,
    // while one with messages clears an earlier notice.
    publishValue(m_transcriptNotice, snapshot->messages.isEmpty() ? std::optional<QString>(noMessages) : std::nullopt,
                 m_hub);
}
