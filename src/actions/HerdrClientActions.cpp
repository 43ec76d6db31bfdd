#include "hub/HerdrClient.h"

#include "actions/AgentActions.h"
#include "hub/EventStreams.h"

void HerdrClient::sendPrompt() { m_actions->sendPrompt(); }

std::optional<HerdrAgent> HerdrClient::codexTerminal(const HerdrAgent& live) const
{
    return m_actions->codexTerminal(live);
}

void HerdrClient::sendTerminalKey(const QString& key) { m_actions->sendTerminalKey(key); }

void HerdrClient::sendTerminalText(const QString& text) { m_actions->sendTerminalText(text); }

void HerdrClient::closeSelectedAgent() { m_actions->closeSelectedAgent(); }

void HerdrClient::stop(const HerdrAgent& agent) { m_actions->stop(agent); }

const QSet<QString>& HerdrClient::stopping() const { return m_actions->stopping(); }

void HerdrClient::requestRefresh() { m_streams->requestRefresh(); }
