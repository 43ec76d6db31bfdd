#pragma once

#include "model/AgentCommand.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

// Discovered commands per agent program and project, each kept for 20 seconds so that typing after "/"
// does not search the disk at every key. Time comes from the shared platform clock.
class AgentCommandCache final {
public:
    using Discover = std::function<QList<AgentCommand>(const QString& id, const QString& project)>;

    // `discover` defaults to AgentCommands::discover.
    explicit AgentCommandCache(Discover discover = {});
    AgentCommandCache(const AgentCommandCache&) = delete;
    AgentCommandCache& operator=(const AgentCommandCache&) = delete;

    // The fresh entry for (id, project), else a new discovery, stored and returned. Any thread; the lock is
    // never held while discovering, so two callers missing one key both discover and the later one stays.
    [[nodiscard]] QList<AgentCommand> cached(const QString& id, const QString& project);

    // The process-wide cache that AgentCommands::list uses.
    [[nodiscard]] static AgentCommandCache& shared();

private:
    struct Entry {
        QDateTime at;
        QList<AgentCommand> commands;
    };

    Discover m_discover;
    QMutex m_lock;
    QHash<QString, Entry> m_entries;
};
