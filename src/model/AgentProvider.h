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

// Two rules read an agent's or catalogue row's provider text; each caller keeps the one it has always used.
// The provider whose program name is exactly `id` ("codex" or "claude", case as written); nothing otherwise.
[[nodiscard]] std::optional<AgentProvider> providerOfProgram(const QString& id);
// Whether the lower-cased `text` contains the provider's program name anywhere ("Codex CLI", "my-claude").
[[nodiscard]] bool mentionsProvider(const QString& text, AgentProvider provider);
