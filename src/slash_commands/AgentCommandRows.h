/*
 * Builds rows for the built-in tables: runs, screen and native fill the same fields and differ
 * only in the kind they set, and all three mark the row as built in.
 */
#pragma once

#include "model/AgentCommand.h"

// Row builders for the built-in tables, so each row of a table reads as one line.
namespace AgentCommandRows {

inline std::optional<QString> hintOf(const char* hint)
{
    // A null pointer means no hint, while an empty string would give a hint that is present but
    // blank.
    return hint ? std::optional<QString>(QString::fromUtf8(hint)) : std::nullopt;
}

inline AgentCommand runs(const char* name, const char* description, const char* hint = nullptr)
{
    return {QString::fromUtf8(name), QString::fromUtf8(description), hintOf(hint), AgentCommand::Kind::runs(),
            AgentCommand::Source::builtIn()};
}

inline AgentCommand screen(const char* name, const char* description, const char* hint = nullptr)
{
    return {QString::fromUtf8(name), QString::fromUtf8(description), hintOf(hint), AgentCommand::Kind::screen(),
            AgentCommand::Source::builtIn()};
}

inline AgentCommand native(const char* name, const char* description, NativeCommand command,
                           const char* hint = nullptr)
{
    return {QString::fromUtf8(name), QString::fromUtf8(description), hintOf(hint),
            AgentCommand::Kind::native(command), AgentCommand::Source::builtIn()};
}

} // namespace AgentCommandRows
