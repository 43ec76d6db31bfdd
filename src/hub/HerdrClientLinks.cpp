#include "hub/HerdrClient.h"

#include "hub/LocalDiscovery.h"
#include "local_agents/ExternalAgents.h"
#include "model/AgentProvider.h"
#include "model/ConversationReference.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <algorithm>

std::optional<QString> HerdrClient::manualLinkKey(const HerdrAgent& agent)
{
    const QString key = PreferenceKeys::transcriptLink.key(agent.id());
    if (agent.externalProcess) {
        return key;
    }
    if (agent.terminalID) {
        // A link belongs to one terminal of the pane; a new terminal id drops it.
        return key + QLatin1Char('.') + *agent.terminalID;
    }
    return std::nullopt;
}

std::pair<std::optional<QString>, std::optional<QString>> HerdrClient::linkedReference(const HerdrAgent& agent)
{
    if (agent.transcriptReference) {
        return {agent.transcriptReference, agent.transcriptKind};
    }
    const std::optional<QString> key = manualLinkKey(agent);
    if (!key) {
        return {};
    }
    const QVariant stored = SkelbrunePreferences::shared().value(*key);
    if (stored.typeId() != QMetaType::QString) {
        return {};
    }
    // A conversation chosen among the live Codex ones is kept by its id; a file by its path.
    const QString reference = stored.toString();
    return {reference, ConversationReference::isUUID(reference) ? QStringLiteral("id") : QStringLiteral("path")};
}

namespace {

// An outside Codex terminal with no conversation of its own: the one kind a live conversation is chosen for.
bool choosesCodexConversation(const HerdrAgent& agent)
{
    return agent.isExternal() && !agent.herdrOwned && !agent.transcriptReference &&
           providerOfProgram(agent.provider) == AgentProvider::codex;
}

// The live conversation chosen for `terminal`'s run, when one is.
std::optional<QString> chosenCodexConversation(const HerdrAgent& terminal)
{
    if (!choosesCodexConversation(terminal)) {
        return std::nullopt;
    }
    const auto [reference, kind] = HerdrClient::linkedReference(terminal);
    return kind == QLatin1String("id") ? reference : std::nullopt;
}

} // namespace

void HerdrClient::chooseCodexConversation(const HerdrAgent& terminal, const HerdrAgent& live)
{
    const std::optional<QString> key = manualLinkKey(terminal);
    if (key && choosesCodexConversation(terminal) && live.isCodexLive() && ConversationReference::isUUID(live.paneID)) {
        // The key holds the process id and start time: the choice lasts for this run of the program only.
        SkelbrunePreferences::shared().setValue(*key, live.paneID);
        invalidateInventory();
    }
    select(live, true);
}

std::optional<HerdrAgent> HerdrClient::codexTerminalOf(const HerdrAgent& agent) const
{
    if (chosenCodexConversation(agent)) {
        return agent;
    }
    if (!agent.isCodexLive()) {
        return std::nullopt;
    }
    for (const HerdrAgent& terminal : externalAgents()) {
        const std::optional<QString> chosen = chosenCodexConversation(terminal);
        if (chosen && chosen->compare(agent.paneID, Qt::CaseInsensitive) == 0) {
            return terminal;
        }
    }
    return std::nullopt;
}

bool HerdrClient::chosenConversationGone(const HerdrAgent& agent) const
{
    const std::optional<QString> chosen = chosenCodexConversation(agent);
    if (!chosen || !m_discovery->codexListed()) {
        return false;
    }
    const QList<HerdrAgent>& loaded = codexAgents();
    return std::none_of(loaded.cbegin(), loaded.cend(), [&](const HerdrAgent& live) {
        return live.paneID.compare(*chosen, Qt::CaseInsensitive) == 0;
    });
}

std::optional<QString> HerdrClient::migrationReference(const HerdrAgent& agent)
{
    return ConversationReference::id(linkedReference(agent).first);
}
