#include "conversation/ConversationHubActions.h"

#include "commands/AgentCommands.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"

// Prompt delivery, `codexTerminal`, `isHookManager` and `displayTitle` belong to the hub's agent-input
// work; until the hub has them, these are the window's only reach for them. Replace each with the
// hub's operation once it exists.
namespace {

void sendPromptStandIn(HerdrClient& hub)
{
    const auto& selected = hub.selectedID();
    if (selected) {
        hub.sends().setStatus(*selected, QStringLiteral("This agent can’t take messages from Skelbrune yet. Use its terminal."));
    }
}

std::optional<HerdrAgent> codexTerminalStandIn(const HerdrClient& hub, const HerdrAgent& live)
{
    QList<HerdrAgent> candidates = hub.agents();
    candidates += hub.externalAgents();
    for (const HerdrAgent& candidate : candidates) {
        if (candidate.provider != QLatin1String("codex")) {
            continue;
        }
        const auto key = HerdrClient::migrationReference(candidate);
        if (key && *key == live.paneID) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool isHookManagerStandIn(const QString& screen)
{
    return screen.contains(QLatin1String("Lifecycle hooks from config and enabled plugins")) &&
           screen.contains(QLatin1String("esc close")) && screen.contains(QLatin1String("enter review"));
}

QString displayTitleStandIn(const HerdrAgent& agent) { return agent.title.isEmpty() ? agent.provider : agent.title; }

QList<AgentCommand> listCommandsDefault(const QString& provider, const QString& project)
{
    return AgentCommands::list(provider, project);
}

} // namespace

ConversationHubActions ConversationHubActions::defaults()
{
    return {sendPromptStandIn, codexTerminalStandIn, isHookManagerStandIn, displayTitleStandIn, listCommandsDefault};
}

ConversationHubActions ConversationHubActions::completed() const
{
    const ConversationHubActions fallback = defaults();
    ConversationHubActions done = *this;
    if (!done.sendPrompt) {
        done.sendPrompt = fallback.sendPrompt;
    }
    if (!done.codexTerminal) {
        done.codexTerminal = fallback.codexTerminal;
    }
    if (!done.isHookManager) {
        done.isHookManager = fallback.isHookManager;
    }
    if (!done.displayTitle) {
        done.displayTitle = fallback.displayTitle;
    }
    if (!done.listCommands) {
        done.listCommands = fallback.listCommands;
    }
    return done;
}
