/*
 * Maps a program's name to its id and lists its commands: the built-in rows in table order, then
 * the discovered ones whose names the table lacks.
 */
#include "slash_commands/AgentCommands.h"

#include "model/HerdrProvider.h"
#include "slash_commands/AgentCommandCache.h"
#include "slash_commands/AgentCommandCatalog.h"

#include <QSet>

namespace AgentCommands {

QString canonicalId(const QString& provider)
{
    // A key of the tables is returned at once, so no HerdrProvider row can map it to another id.
    if (AgentCommandCatalog::builtIns().contains(provider)) {
        return provider;
    }
    for (const HerdrProvider& row : HerdrProvider::all()) {
        if (row.id == provider || row.executable == provider || (row.integration && *row.integration == provider)) {
            return row.id;
        }
    }
    // An unknown name passes through unchanged; list then finds no built-in rows for it.
    return provider;
}

QList<AgentCommand> list(const QString& provider, const QString& project)
{
    return list(provider, project, AgentCommandCache::shared());
}

QList<AgentCommand> list(const QString& provider, const QString& project, AgentCommandCache& cache)
{
    const QString id = canonicalId(provider);
    QList<AgentCommand> commands = AgentCommandCatalog::builtIns().value(id);
    QSet<QString> builtInNames;
    builtInNames.reserve(commands.size());
    for (const AgentCommand& command : commands) {
        builtInNames.insert(command.name);
    }
    for (const AgentCommand& command : cache.cached(id, project)) {
        if (!builtInNames.contains(command.name)) {
            commands.append(command);
        }
    }
    return commands;
}

} // namespace AgentCommands
