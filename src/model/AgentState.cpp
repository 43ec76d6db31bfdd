/*
 * Looks the word up in a fixed table with an exact comparison.
 */
#include "model/AgentState.h"

AgentState agentState(const QString& word)
{
    static const struct {
        QLatin1String word;
        AgentState state;
    } words[] = {
        {QLatin1String("idle"), AgentState::idle},
        {QLatin1String("working"), AgentState::working},
        {QLatin1String("blocked"), AgentState::blocked},
        {QLatin1String("done"), AgentState::done},
        {QLatin1String("suspended"), AgentState::suspended},
    };
    for (const auto& entry : words) {
        if (word == entry.word) {
            return entry.state;
        }
    }
    // A word missing from the table is not an error, so callers must be ready for `unknown`.
    return AgentState::unknown;
}
