#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"

// The hub's side of actions in flight: it publishes what its AgentSends keeps.

const QSet<QString>& HerdrClient::sendingIDs() const { return m_sends->sendingIDs(); }

const QHash<QString, QString>& HerdrClient::sendStatus() const { return m_sends->sendStatus(); }

void HerdrClient::sendExternal(const QString& text, const HerdrAgent& agent, const QString& conversation)
{
    m_sends->sendExternal(text, agent, conversation);
}

void HerdrClient::sendExternalPrompt(const HerdrAgent& agent) { m_sends->sendExternalPrompt(agent); }
