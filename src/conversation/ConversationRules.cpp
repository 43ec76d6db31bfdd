#include "conversation/ConversationRules.h"

namespace ConversationRules {

namespace {

bool isState(const HerdrAgent& agent, const char* state) { return agent.state == QLatin1String(state); }

} // namespace

bool hookReview(const Facts& facts)
{
    return facts.visibleOutput.contains(QLatin1String("Hooks need review")) || facts.hookManagerScreen;
}

bool startupAttention(const Facts& facts)
{
    return facts.visibleOutput.contains(QLatin1String("Background server has incompatible feature settings"));
}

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
    if (!canSend(facts) || facts.sendingIDs.contains(facts.agent->id())) {
        return false;
    }
    const HerdrAgent& agent = *facts.agent;
    const bool ready = agent.isExternal()   ? true
                       : agent.isCodexLive() ? isState(agent, "idle") || isState(agent, "working")
                                             : isState(agent, "idle") || isState(agent, "done");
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
    return !facts.hasTranscript && facts.hasTranscriptNotice;
}

bool choosingCodex(const Facts& facts)
{
    return facts.agent && facts.agent->isExternal() && facts.agent->provider == QLatin1String("codex") &&
           !facts.hasConversationLink && !facts.codexAgentsEmpty;
}

QString statusLabel(const Facts& facts)
{
    if (facts.agent && facts.agent->isExternal()) {
        const HerdrAgent& agent = *facts.agent;
        if (isState(agent, "working")) {
            return QStringLiteral("Working");
        }
        if (isState(agent, "blocked")) {
            return QStringLiteral("Needs your answer in its terminal");
        }
        if (isState(agent, "idle")) {
            return QStringLiteral("Idle");
        }
        return facts.recentlyActive ? QStringLiteral("Working") : QStringLiteral("In its own terminal");
    }
    if (!facts.agent || (!facts.agentConnected && !facts.agent->isCodexLive())) {
        return facts.active ? QStringLiteral("Reconnecting") : QStringLiteral("Offline");
    }
    if (hookReview(facts)) {
        return QStringLiteral("Hook review required");
    }
    if (startupAttention(facts)) {
        return QStringLiteral("Setup needs attention");
    }
    const QString& state = facts.agent->state;
    if (state == QLatin1String("working")) {
        return QStringLiteral("Working");
    }
    if (state == QLatin1String("blocked")) {
        return QStringLiteral("Needs your answer");
    }
    if (state == QLatin1String("idle")) {
        return QStringLiteral("Idle");
    }
    if (state == QLatin1String("done")) {
        return QStringLiteral("Done");
    }
    return QStringLiteral("Status unknown");
}

} // namespace ConversationRules
