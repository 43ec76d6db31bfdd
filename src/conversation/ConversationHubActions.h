#pragma once

#include "model/AgentCommand.h"
#include "model/HerdrAgent.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class HerdrClient;

// The hub's operations the conversation window calls that arrive with the agent-input work (prompt
// delivery, the terminal twin of a live Codex conversation, the hook-review screen, agents' shown
// names), and the slash-command listing. Held as functions so that each has one default, in
// ConversationHubActions.cpp, and tests can replace them.
struct ConversationHubActions {
    // Sends the selected agent's draft (a Herdr pane or a live Codex conversation).
    std::function<void(HerdrClient& hub)> sendPrompt;
    // The Herdr or outside-terminal agent that runs the same Codex conversation as live row `live`.
    std::function<std::optional<HerdrAgent>(const HerdrClient& hub, const HerdrAgent& live)> codexTerminal;
    // Whether a screen text is Claude Code's hook-review screen.
    std::function<bool(const QString& screen)> isHookManager;
    // The name an agent is shown under.
    std::function<QString(const HerdrAgent& agent)> displayTitle;
    // The slash commands offered for `provider` in folder `project`.
    std::function<QList<AgentCommand>(const QString& provider, const QString& project)> listCommands;

    // Every member filled with the built-in operation.
    [[nodiscard]] static ConversationHubActions defaults();
    // `this` with its empty members filled from `defaults()`.
    [[nodiscard]] ConversationHubActions completed() const;
};
