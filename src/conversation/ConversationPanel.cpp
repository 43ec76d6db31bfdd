/*
 * Turns the hub's live state and the window's own view state into an immutable snapshot, and tells
 * the widgets when it changes. Several hub signals go through schedule, which gathers a burst into
 * one queued publish, while draft changes, a new selection and update publish at once. A publish
 * first settles the question notice, then builds a fresh reading from the facts and
 * ConversationRules, and emits only if it differs from the last one. These paths share
 * m_scheduled, m_publishing and m_again, so after construction publish must stay the one place
 * that replaces m_snapshot.
 */
#include "conversation/ConversationPanel.h"

#include "bridges/CodexRequestControllerInterface.h"
#include "bridges/ClaudePermissionServerInterface.h"
#include "conversation/PasteMonitor.h"
#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"

#include <algorithm>

ConversationPanel::ConversationPanel(HerdrClient& hub, std::function<void(bool)> resize, ConversationHubActions actions,
                                     QObject* parent)
    : QObject(parent), m_hub(hub), m_resize(resize ? std::move(resize) : [](bool) {}),
      m_actions(actions.completed())
{
    // Set before the connections: publish compares each new reading with *m_snapshot and would
    // dereference null without a first one.
    m_snapshot = std::make_shared<const ConversationSnapshot>(read());
    // Every published value of the hub also fires `changed`; the Claude Code requests have a signal of their own.
    connect(&m_hub, &HerdrClient::changed, this, &ConversationPanel::schedule);
    connect(&m_hub.claudePermissions(), &ClaudePermissionServerInterface::requestsChanged, this,
            &ConversationPanel::schedule);
    // The field must never hold a draft the store has replaced (a sent one cleared): a key pressed
    // before the turn ends would write the old text back. Drafts show at once.
    connect(m_hub.draftStore(), &DraftStore::draftsChanged, this, &ConversationPanel::publish);
    connect(m_hub.draftStore(), &DraftStore::problemChanged, this, &ConversationPanel::schedule);
    // A card speaks of the agent it was opened for and sends to whichever is selected: another
    // selection takes it away. The window follows a new selection at once.
    connect(&m_hub, &HerdrClient::selectedIDChanged, this, [this] {
        if (m_state.nativeSheet || m_state.choosingAgain) {
            update([](ViewState& state) {
                state.nativeSheet.reset();
                state.choosingAgain = false;
            });
        } else {
            publish();
        }
    });
}

// The monitor's callback captures this panel, so it is deleted while the panel's members still
// exist.
ConversationPanel::~ConversationPanel() { removePasteMonitor(); }

// stateChanged goes out before the snapshot is rebuilt, so its receivers find the new values in
// state() but still the old ones in snapshot(). Called from a snapshotChanged receiver, this
// returns before the new snapshot exists; the running publish loop builds it afterwards.
void ConversationPanel::update(const std::function<void(ViewState&)>& change)
{
    change(m_state);
    emit stateChanged();
    publish();
}

void ConversationPanel::schedule()
{
    if (m_scheduled) {
        return;
    }
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // A direct publish in the meantime has cleared the flag, and this queued call then has
        // nothing left to do.
        if (m_scheduled) {
            publish();
        }
    }, Qt::QueuedConnection);
}

void ConversationPanel::publish()
{
    m_scheduled = false;
    // A receiver changed something while the loop below was running. Only a mark is left, so
    // snapshotChanged is not emitted from within itself and receivers see the snapshots in order.
    if (m_publishing) {
        m_again = true;
        return;
    }
    m_publishing = true;
    do {
        m_again = false;
        followQuestionNotice();
        auto next = std::make_shared<const ConversationSnapshot>(read());
        if (*next == *m_snapshot) {
            // In a do-while loop this jumps to the m_again test, so a change made during the
            // notice step still gets its own pass.
            continue;
        }
        // `before` keeps the old snapshot alive until the receivers are done with the reference
        // they get.
        const std::shared_ptr<const ConversationSnapshot> before = std::exchange(m_snapshot, next);
        emit snapshotChanged(*next, *before);
    } while (m_again);
    m_publishing = false;
}

ConversationSnapshot ConversationPanel::read() const
{
    ConversationSnapshot now;
    now.selectedID = m_hub.selectedID();
    // Read once and handed to each rule, so the flags below agree with one another; canSend() and
    // its siblings would collect the facts again on each call.
    now.facts = facts();
    now.agent = now.facts.agent;
    now.view = m_state;
    now.attachments = attachments();
    const ConversationRules::Facts& f = now.facts;
    now.canSend = ConversationRules::canSend(f);
    now.canSubmit = ConversationRules::canSubmit(f);
    now.hookReview = ConversationRules::hookReview(f);
    now.startupAttention = ConversationRules::startupAttention(f);
    now.agentIsReplying = ConversationRules::agentIsReplying(f);
    now.showTerminal = ConversationRules::showTerminal(f);
    now.choosingCodex = ConversationRules::choosingCodex(f);
    now.statusLabel = ConversationRules::statusLabel(f);
    now.sendStatus = now.selectedID ? m_hub.sendStatus().value(*now.selectedID) : QString();
    // Drafts that cannot be saved concern every agent's reply: said first, for as long as it lasts.
    if (const QString unsaved = m_hub.draftStore()->statusLine(); now.selectedID && !unsaved.isEmpty()) {
        now.sendStatus = now.sendStatus.isEmpty() ? unsaved : unsaved + QLatin1Char(' ') + now.sendStatus;
    }
    now.sending = now.selectedID && f.sendingIDs.contains(*now.selectedID);
    now.error = m_hub.error();
    now.outputError = m_hub.outputError();
    now.output = m_hub.output();
    now.hasLoadedOutput = m_hub.hasLoadedOutput();
    now.transcript = m_hub.transcript();
    now.transcriptNotice = m_hub.transcriptNotice();
    now.sessionDetails = m_hub.sessionDetails();
    now.codexAgents = ConversationRules::codexChoices(m_hub.codexAgents());
    if (const auto& agent = now.agent) {
        now.displayTitle = m_actions.displayTitle(*agent);
        now.light = m_hub.light(*agent);
        // For a live Codex conversation, paneID is what thread IDs are matched with, here and in
        // the pending requests below.
        now.threadConnected = f.connectedThreads.contains(agent->paneID);
        const QList<CodexRequest> requests = m_hub.codexRequests().requests();
        now.codexPending = std::any_of(requests.begin(), requests.end(),
                                       [&](const CodexRequest& request) { return request.threadID == agent->paneID; });
        now.stopping = m_hub.stopping().contains(agent->id());
        now.permissionRequests = m_hub.permissionRequests(*agent);
        now.noticeApplies = noticeApplies(*agent);
        now.conversationGone = m_hub.chosenConversationGone(*agent);
        now.queueHeld = agent->isCodexLive() && m_hub.heldQueues().contains(agent->paneID);
    }
    return now;
}

// Runs before the reading, so the snapshot already lacks a notice that has ended. For example, the
// notice appears while the hub lists the agent as working, and stays; the agent turns blocked and
// the notice is remembered; it turns working again and both are cleared. Without the remembered
// step, the first working state would end the notice at once.
void ConversationPanel::followQuestionNotice()
{
    const auto& notice = m_state.screenNotice;
    if (!notice || notice->first != QLatin1String("question")) {
        return;
    }
    const std::optional<HerdrAgent> listed = findByID(m_hub.inventory().all, notice->second.id());
    if (!listed) {
        // An agent missing from the list gives no state to judge by, so the notice stays.
        return;
    }
    // It asks in its terminal once the card handed the question back there (the hub may list it as working
    // a moment before); waiting no more after that, and not merely suspended, it was answered.
    const AgentState state = listed->agentState();
    if (state == AgentState::blocked) {
        m_askedNotice = notice;
    } else if (state != AgentState::suspended && m_askedNotice == notice) {
        m_askedNotice.reset();
        m_state.screenNotice.reset();
        emit stateChanged();
    }
}

// A slash command sent for a live Codex conversation puts the terminal's agent in the notice, not
// the conversation shown. The second test therefore looks up that terminal and compares its ID.
bool ConversationPanel::noticeApplies(const HerdrAgent& shown) const
{
    const auto& notice = m_state.screenNotice;
    if (!notice) {
        return false;
    }
    if (notice->second.id() == shown.id()) {
        return true;
    }
    const auto terminal = m_actions.codexTerminal(m_hub, shown);
    return terminal && terminal->id() == notice->second.id();
}

std::optional<HerdrAgent> ConversationPanel::agent() const
{
    const auto& selected = m_hub.selectedID();
    if (!selected) {
        return std::nullopt;
    }
    for (const HerdrAgent& candidate : m_hub.inventory().all) {
        if (candidate.id() == *selected) {
            return candidate;
        }
    }
    return std::nullopt;
}

ConversationRules::Facts ConversationPanel::facts() const
{
    ConversationRules::Facts facts;
    facts.agent = agent();
    facts.agentConnected = m_hub.agentConnected(facts.agent);
    facts.active = m_hub.active();
    facts.connected = m_hub.connected();
    facts.visibleOutput = m_hub.visibleOutput();
    facts.hookManagerScreen = m_actions.isHookManager(facts.visibleOutput);
    facts.connectedThreads = m_hub.codexRequests().connectedThreads();
    facts.sendingIDs = m_hub.sendingIDs();
    facts.raw = m_state.raw;
    facts.hasTranscript = !m_hub.transcript().isEmpty();
    facts.hasTranscriptNotice = m_hub.transcriptNotice().has_value();
    facts.codexAgentsEmpty = m_hub.codexAgents().isEmpty();
    facts.choosingAgain = m_state.choosingAgain;
    if (facts.agent) {
        const HerdrAgent& agent = *facts.agent;
        facts.lightWorking = m_hub.light(agent) == AgentLight::working;
        // The date the lights last read: the window reads no file.
        facts.recentlyActive = agent.isExternal() && m_hub.conversationRecentlyActive(agent);
        facts.draft = m_hub.draftStore()->draft(agent.id());
        // Attachments are filed under the store's key for the agent, as in attach and submitDraft,
        // not under the ID itself.
        facts.attachmentCount = m_state.attachments.value(m_hub.draftStore()->keyOf(agent.id())).size();
        facts.hasConversationLink = HerdrClient::migrationReference(agent).has_value();
        facts.cardPending = !m_hub.permissionRequests(agent).isEmpty();
    }
    return facts;
}

// These queries collect the facts anew instead of reading the snapshot, which can lag behind the
// hub until the queued publish runs. An action such as submitDraft thus decides on the current
// state.
bool ConversationPanel::canSend() const { return ConversationRules::canSend(facts()); }
bool ConversationPanel::hookReview() const { return ConversationRules::hookReview(facts()); }
bool ConversationPanel::startupAttention() const { return ConversationRules::startupAttention(facts()); }
bool ConversationPanel::canSubmit() const { return ConversationRules::canSubmit(facts()); }
bool ConversationPanel::agentIsReplying() const { return ConversationRules::agentIsReplying(facts()); }
bool ConversationPanel::showTerminal() const { return ConversationRules::showTerminal(facts()); }
bool ConversationPanel::choosingCodex() const { return ConversationRules::choosingCodex(facts()); }
QString ConversationPanel::statusLabel() const { return ConversationRules::statusLabel(facts()); }

QString ConversationPanel::displayTitle() const
{
    const auto shown = agent();
    return shown ? m_actions.displayTitle(*shown) : QString();
}

void ConversationPanel::showScreen(const QString& name, const HerdrAgent& agent)
{
    // The showTerminal rule is false for an outside agent whatever `raw` says, so setting `raw`
    // would show nothing; the notice points to its terminal instead.
    if (agent.isExternal()) {
        update([&](ViewState& state) { state.screenNotice = std::pair(name, agent); });
        return;
    }
    // Kept before update clears the flag; the shell is asked to resize only if the window was
    // compact.
    const bool expand = m_state.compact;
    update([&](ViewState& state) {
        state.raw = true;
        state.compact = false;
    });
    if (expand) {
        m_resize(false);
    }
}
