#pragma once

#include <QString>

// What an agent is doing, as Herdr's "state" word says it. The agent record keeps the word itself (it
// passes through to views and files unchanged); code that decides on it reads it with agentState().
enum class AgentState {
    idle,     // "idle": waiting for a message
    working,  // "working"
    blocked,  // "blocked": waiting for the user's answer
    done,     // "done": finished its turn, waiting for a message
    suspended,  // "suspended": an outside agent stopped in its terminal (Ctrl-Z); discovery's word, not Herdr's
    unknown,  // any other word, an empty one included
};

// Herdr's word, exactly as it spells it (another case is another word).
[[nodiscard]] AgentState agentState(const QString& word);

// Ready for a message: idle or done.
[[nodiscard]] inline bool isReady(AgentState state) { return state == AgentState::idle || state == AgentState::done; }
