// The hub's slash-command listing, for the conversation window's command menu.
#include "hub/HerdrClient.h"

#include "slash_commands/AgentCommands.h"

QList<AgentCommand> HerdrClient::slashCommands(const QString& provider, const QString& project)
{
    return AgentCommands::list(provider, project);
}
