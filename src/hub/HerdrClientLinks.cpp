#include "hub/HerdrClient.h"

#include "local_agents/ExternalAgents.h"
#include "model/ConversationReference.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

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
    return {stored.toString(), QStringLiteral("path")};
}

std::optional<QString> HerdrClient::migrationReference(const HerdrAgent& agent)
{
    return ConversationReference::id(linkedReference(agent).first);
}
