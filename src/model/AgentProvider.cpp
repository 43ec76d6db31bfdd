/*
 * Maps the two providers to their texts and back. The reverse lookups go through the same naming
 * functions as the forward ones, so each spelling is written in one place.
 */
#include "model/AgentProvider.h"

const QList<AgentProvider>& allAgentProviders()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const QList<AgentProvider> all{AgentProvider::codex, AgentProvider::claude};
    return all;
}

QString rawValue(AgentProvider provider)
{
    // Anything but codex takes the second name, so a new provider would need its own case here and
    // in programName().
    return provider == AgentProvider::codex ? QStringLiteral("Codex") : QStringLiteral("Claude Code");
}

QString programName(AgentProvider provider)
{
    return provider == AgentProvider::codex ? QStringLiteral("codex") : QStringLiteral("claude");
}

std::optional<AgentProvider> agentProvider(const QString& text)
{
    for (const AgentProvider provider : allAgentProviders()) {
        if (rawValue(provider) == text) {
            return provider;
        }
    }
    return std::nullopt;
}

std::optional<AgentProvider> providerOfProgram(const QString& id)
{
    for (const AgentProvider provider : allAgentProviders()) {
        if (programName(provider) == id) {
            return provider;
        }
    }
    return std::nullopt;
}

bool mentionsProvider(const QString& text, AgentProvider provider)
{
    // Lower-casing one side is enough because the program names are themselves lower case.
    return text.toLower().contains(programName(provider));
}
