/*
 * Keeps the titles users give agents in the preferences, one key per agent ID, with the agent's
 * own title as fallback.
 */
#include "hub/AgentTitles.h"

#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

namespace AgentTitles {

std::optional<QString> stored(const QString& agentID)
{
    const QVariant value = SkelbrunePreferences::shared().value(PreferenceKeys::agentTitle.key(agentID));
    // A value of any other type counts as no title.
    return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
}

QString shown(const HerdrAgent& agent) { return stored(agent.id()).value_or(agent.title); }

void store(const QString& agentID, const QString& title)
{
    const QString key = PreferenceKeys::agentTitle.key(agentID);
    // Whitespace alone counts as blank; "  Build " is stored as "Build".
    if (title.trimmed().isEmpty()) {
        SkelbrunePreferences::shared().remove(key);
    } else {
        SkelbrunePreferences::shared().setValue(key, title.trimmed());
    }
}

} // namespace AgentTitles
