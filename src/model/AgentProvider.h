#pragma once

#include <QList>
#include <QString>

#include <optional>

// The two providers whose sign-in Skelbrune checks, in this order.
enum class AgentProvider { codex, claude };

// Both providers, in order.
[[nodiscard]] const QList<AgentProvider>& allAgentProviders();
// "Codex" or "Claude Code": the raw value, which is also the display name.
[[nodiscard]] QString rawValue(AgentProvider provider);
// The command-line program: "codex" or "claude".
[[nodiscard]] QString programName(AgentProvider provider);
// The provider of a raw value; exactly "Codex" or "Claude Code", nothing for any other text.
[[nodiscard]] std::optional<AgentProvider> agentProvider(const QString& rawValue);
