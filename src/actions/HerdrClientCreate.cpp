/*
 * Gives callers of the hub one entry point for creating, linking and migrating agents, and passes
 * each call's task straight back. In the other direction, the transcript notice and history
 * refresh go on to the selection object.
 */
#include "hub/AgentSelection.h"
#include "hub/HerdrClient.h"

// The hub's agent actions of starting and linking; the work is the agent creation's.

QCoro::Task<Result<HerdrAgent>> HerdrClient::createAgent(QString provider, QString project, QString title,
                                                         std::optional<QString> resumeID,
                                                         std::optional<HerdrMachine> machine,
                                                         std::optional<QString> remoteProjectPath)
{
    // The braces fill `Request` by position, so this order must match its field order. The first
    // three are all `QString`: swapping two of them would still compile.
    return m_agentCreation->createAgent({std::move(provider), std::move(project), std::move(title),
                                         std::move(resumeID), std::move(machine), std::move(remoteProjectPath)});
}

QCoro::Task<> HerdrClient::chooseConversation() { return m_agentCreation->chooseConversation(); }

QCoro::Task<Result<HerdrAgent>> HerdrClient::migrate(HerdrAgent agent, QString conversationID, QString project)
{
    return m_agentCreation->migrate(std::move(agent), std::move(conversationID), std::move(project));
}

void HerdrClient::setTranscriptNotice(const std::optional<QString>& notice) { m_selection->setTranscriptNotice(notice); }
void HerdrClient::refreshHistory(const HerdrAgent& agent) { m_selection->refreshHistory(agent); }
