/*
 * Hashes the command types from the fields their equality compares, so equal commands hash alike,
 * and filters a command list by what the user typed.
 */
#include "model/AgentCommand.h"

size_t qHash(NativeCommand command, size_t seed) noexcept
{
    // The cast selects Qt's integer overload; passing the enum itself would call this function
    // again without end.
    return qHash(static_cast<int>(command), seed);
}

size_t qHash(const AgentCommand::Kind& kind, size_t seed) noexcept
{
    const auto native = kind.nativeCommand();
    // -1 marks "no card"; it cannot collide with a real card because those values start at 0.
    return qHashMulti(seed, static_cast<int>(kind.type()), native ? static_cast<int>(*native) : -1);
}

size_t qHash(const AgentCommand::Source& source, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(source.type()), source.pluginName());
}

size_t qHash(const AgentCommand& command, size_t seed) noexcept
{
    // The presence flag keeps an absent hint apart from an empty one.
    return qHashMulti(seed, command.name, command.description, command.argumentHint.has_value(),
                      command.argumentHint.value_or(QString()), command.kind, command.source);
}

QList<AgentCommand> matchingCommands(const QString& query, const QList<AgentCommand>& commands)
{
    const QString needle = query.toLower();
    if (needle.isEmpty()) {
        return commands;
    }
    // A command joins the first group that fits, so it appears once. For "mo", "model" goes to
    // `starting`, "memory" to `containing`, and "clear" described as "Remove all" to `described`.
    QList<AgentCommand> starting, containing, described;
    for (const AgentCommand& command : commands) {
        const QString name = command.name.toLower();
        if (name.startsWith(needle)) {
            starting.append(command);
        } else if (name.contains(needle)) {
            containing.append(command);
        } else if (command.description.toLower().contains(needle)) {
            described.append(command);
        }
    }
    return starting + containing + described;
}
