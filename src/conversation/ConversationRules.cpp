/*
 * Derives what the window offers and says from one Facts value, without reading the hub or keeping
 * state. The rules build on each other: canSubmit starts from canSend, which for an agent run
 * through Herdr depends on hookReview and startupAttention. Most of them first separate outside
 * agents, live Codex conversations and the rest, and that order decides which later conditions
 * count at all.
 */
#include "conversation/ConversationRules.h"

#include "model/AgentProvider.h"

#include <algorithm>

namespace ConversationRules {

bool hookReview(const Facts& facts)
{
    return facts.visibleOutput.contains(QLatin1String("Hooks need review")) || facts.hookManagerScreen;
}

bool startupAttention(const Facts& facts)
{
    return facts.visibleOutput.contains(QLatin1String("Background server has incompatible feature settings"));
}

// Tells whether a way to the agent exists, not whether it is ready; canSubmit adds that. The Herdr
// connection and the startup screens matter only to the last kind, which needs a terminal free of
// both screens.
bool canSend(const Facts& facts)
{
    if (!facts.agent) {
        return false;
    }
    const HerdrAgent& agent = *facts.agent;
    if (agent.isExternal()) {
        return !agent.herdrOwned;
    }
    if (agent.isCodexLive()) {
        return agent.acceptsDirectInput && facts.connectedThreads.contains(agent.paneID);
    }
    return facts.agentConnected && agent.terminalID.has_value() && !hookReview(facts) && !startupAttention(facts);
}

bool canSubmit(const Facts& facts)
{
    // canSend is tested first because it is false without an agent, and the right side
    // dereferences it.
    if (!canSend(facts) || facts.sendingIDs.contains(facts.agent->id())) {
        return false;
    }
    const HerdrAgent& agent = *facts.agent;
    // An outside agent may be written to in any state and a live Codex conversation also while it
    // works, but not while it is blocked. A blank draft with one attachment is enough to submit.
    const bool ready = agent.isExternal()   ? true
                       : agent.isCodexLive() ? (agent.agentState() == AgentState::idle || agent.agentState() == AgentState::working)
                                             : isReady(agent.agentState());
    return ready && (!facts.draft.trimmed().isEmpty() || facts.attachmentCount > 0);
}

bool agentIsReplying(const Facts& facts)
{
    return facts.agent && (facts.sendingIDs.contains(facts.agent->id()) || facts.lightWorking);
}

bool showTerminal(const Facts& facts)
{
    if (facts.agent && (facts.agent->isExternal() || facts.agent->isCodexLive())) {
        return false;
    }
    if (facts.raw) {
        return true;
    }
    // A missing transcript alone does not bring up the terminal text; there must also be a notice
    // about it.
    return !facts.hasTranscript && facts.hasTranscriptNotice;
}

bool choosingCodex(const Facts& facts)
{
    // With no live conversation to pick from, even an explicit wish to choose again shows no
    // chooser.
    if (!facts.agent || facts.codexAgentsEmpty) {
        return false;
    }
    // Choosing again keeps the current link until another conversation is picked.
    return facts.choosingAgain
        || (facts.agent->isExternal() && providerOfProgram(facts.agent->provider) == AgentProvider::codex
            && !facts.hasConversationLink);
}

QList<HerdrAgent> codexChoices(QList<HerdrAgent> conversations)
{
    // Stable, so each group keeps its order: A, B (blocked), C, D (blocked) becomes B, D, A, C.
    std::stable_partition(conversations.begin(), conversations.end(),
                          [](const HerdrAgent& live) { return live.agentState() == AgentState::blocked; });
    return conversations;
}

QString statusLabel(const Facts& facts)
{
    if (facts.agent && facts.agent->isExternal()) {
        const HerdrAgent& agent = *facts.agent;
        if (agent.agentState() == AgentState::working) {
            return QStringLiteral("Working");
        }
        if (agent.agentState() == AgentState::blocked) {
            // Its card answers here, not in the terminal.
            return facts.cardPending ? QStringLiteral("Needs your answer") : QStringLiteral("Needs your answer in its terminal");
        }
        if (agent.agentState() == AgentState::idle) {
            return QStringLiteral("Idle");
        }
        if (agent.agentState() == AgentState::suspended) {
            return QStringLiteral("Suspended");
        }
        // Reached for states not handled above, such as done or unknown; only then does recent
        // activity count as working.
        return facts.recentlyActive ? QStringLiteral("Working") : QStringLiteral("In its own terminal");
    }
    // A live Codex conversation passes without agentConnected and shows its own state below.
    if (!facts.agent || (!facts.agentConnected && !facts.agent->isCodexLive())) {
        return facts.active ? QStringLiteral("Reconnecting") : QStringLiteral("Offline");
    }
    // Both startup screens come before the state: an idle agent with the hook text on screen reads
    // "Hook review required", not "Idle".
    if (hookReview(facts)) {
        return QStringLiteral("Hook review required");
    }
    if (startupAttention(facts)) {
        return QStringLiteral("Setup needs attention");
    }
    switch (facts.agent->agentState()) {
    case AgentState::working:
        return QStringLiteral("Working");
    case AgentState::blocked:
        return QStringLiteral("Needs your answer");
    case AgentState::idle:
        return QStringLiteral("Idle");
    case AgentState::done:
        return QStringLiteral("Done");
    case AgentState::suspended:
    case AgentState::unknown:
        break;
    }
    return QStringLiteral("Status unknown");
}

QString awayLine(const Facts& facts, const std::optional<HerdrAgent>& away)
{
    // Tested first, so a lost Codex conversation is explained by its server even while Herdr is
    // reconnecting.
    if (away && away->isCodexLive()) {
        return QStringLiteral("The Codex server is unavailable. This conversation shows here again once it answers.");
    }
    if (facts.active && !facts.connected) {
        return QStringLiteral("Reconnecting to Herdr. This agent shows here again once Herdr lists it.");
    }
    return QStringLiteral("This agent is gone.");
}

} // namespace ConversationRules
