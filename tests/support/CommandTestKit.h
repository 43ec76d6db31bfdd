/*
 * Makes command lists easy to compare and to read in failed tests. The `PrintTo` overloads stand
 * in the global namespace, beside the Qt types, because GoogleTest finds them by
 * argument-dependent lookup. The helpers below reduce commands to plain strings, keeping their
 * order.
 */
#pragma once

#include "model/AgentCommand.h"

#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure output for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *out << (i ? ", " : "") << '"' << texts.at(i).toStdString() << '"';
    }
    *out << '}';
}

namespace CommandTestKit {

inline QString sourceText(const AgentCommand::Source& source)
{
    switch (source.type()) {
    case AgentCommand::Source::Case::builtIn: return "builtIn";
    case AgentCommand::Source::Case::custom: return "custom";
    case AgentCommand::Source::Case::skill: return "skill";
    // The plugin's name is kept, so "review" from plugin "tools" is described as
    // "review=plugin:tools".
    case AgentCommand::Source::Case::plugin: return "plugin:" + source.pluginName();
    }
    return {};
}

// "name=source" per command, in order.
inline QStringList described(const QList<AgentCommand>& commands)
{
    QStringList out;
    for (const AgentCommand& command : commands) {
        out << command.name + "=" + sourceText(command.source);
    }
    return out;
}

inline QStringList names(const QList<AgentCommand>& commands)
{
    QStringList out;
    for (const AgentCommand& command : commands) {
        out << command.name;
    }
    return out;
}

// Returns the first match, or null. The pointer goes into `commands`, so it is valid only while
// that list lives unchanged; don't pass a temporary.
inline const AgentCommand* named(const QList<AgentCommand>& commands, const QString& name)
{
    for (const AgentCommand& command : commands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

} // namespace CommandTestKit
