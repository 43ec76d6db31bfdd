/*
 * Supplies the built-in functions behind the window's replaceable hub calls, and fills the gaps
 * when only some have been replaced.
 */
#include "conversation/ConversationHubActions.h"

#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"

// The window reaches the hub's agent input through these, so tests can stand in for each.
namespace {

void sendPromptOf(HerdrClient& hub) { hub.sendPrompt(); }

std::optional<HerdrAgent> codexTerminalOf(const HerdrClient& hub, const HerdrAgent& live)
{
    return hub.codexTerminal(live);
}

QString displayTitleOf(const HerdrAgent& agent) { return agent.displayTitle(); }

QList<AgentCommand> listCommandsDefault(const QString& provider, const QString& project)
{
    return HerdrClient::slashCommands(provider, project);
}

} // namespace

ConversationHubActions ConversationHubActions::defaults()
{
    // Matched to the struct's members by position, so the order here must follow their
    // declaration.
    return {sendPromptOf, codexTerminalOf, HerdrProtocol::isHookManager, displayTitleOf, listCommandsDefault};
}

ConversationHubActions ConversationHubActions::completed() const
{
    const ConversationHubActions fallback = defaults();
    // Works on a copy, leaving `this` unchanged. An empty std::function tests false: a set holding
    // only sendPrompt keeps it and gets the other four defaults. A new member needs its own check
    // here.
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
