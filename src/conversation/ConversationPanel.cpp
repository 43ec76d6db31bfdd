#include "conversation/ConversationPanel.h"

#include "bridges/CodexRequestControllerInterface.h"
#include "conversation/PasteMonitor.h"
#include "hub/HerdrClient.h"

ConversationPanel::ConversationPanel(HerdrClient& hub, std::function<void(bool)> resize, ConversationHubActions actions,
                                     QObject* parent)
    : QObject(parent), m_hub(hub), m_resize(resize ? std::move(resize) : [](bool) {}),
      m_actions(actions.completed())
{
    // A card speaks of the agent it was opened for and sends to whichever is selected: another
    // selection takes it away.
    connect(&m_hub, &HerdrClient::selectedIDChanged, this, [this] {
        if (m_state.nativeSheet) {
            update([](ViewState& state) { state.nativeSheet.reset(); });
        }
    });
}

ConversationPanel::~ConversationPanel() { removePasteMonitor(); }

void ConversationPanel::update(const std::function<void(ViewState&)>& change)
{
    change(m_state);
    emit stateChanged();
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
    facts.visibleOutput = m_hub.visibleOutput();
    facts.hookManagerScreen = m_actions.isHookManager(facts.visibleOutput);
    facts.connectedThreads = m_hub.codexRequests().connectedThreads();
    facts.sendingIDs = m_hub.sendingIDs();
    facts.raw = m_state.raw;
    facts.hasTranscript = !m_hub.transcript().isEmpty();
    facts.hasTranscriptNotice = m_hub.transcriptNotice().has_value();
    facts.codexAgentsEmpty = m_hub.codexAgents().isEmpty();
    if (facts.agent) {
        const HerdrAgent& agent = *facts.agent;
        facts.lightWorking = m_hub.light(agent) == AgentLight::working;
        // Reads the conversation file's date; only an outside agent's status asks for it.
        facts.recentlyActive = agent.isExternal() && agent.recentlyActive();
        facts.draft = m_hub.draftStore()->draft(agent.id());
        facts.attachmentCount = m_state.attachments.value(agent.id()).size();
        facts.hasConversationLink = HerdrClient::migrationReference(agent).has_value();
    }
    return facts;
}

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
    if (agent.isExternal()) {
        update([&](ViewState& state) { state.screenNotice = std::pair(name, agent); });
        return;
    }
    const bool expand = m_state.compact;
    update([&](ViewState& state) {
        state.raw = true;
        state.compact = false;
    });
    if (expand) {
        m_resize(false);
    }
}
