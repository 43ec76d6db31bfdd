/*
 * Answers a repeated lookup from memory while its entry is under 20 seconds old, and otherwise
 * runs the discovery function outside the lock and stores the result.
 */
#include "slash_commands/AgentCommandCache.h"

#include "platform/Clock.h"
#include "slash_commands/AgentCommands.h"

#include <QMutexLocker>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds freshFor = std::chrono::seconds(20);

} // namespace

AgentCommandCache::AgentCommandCache(Discover discover)
    : m_discover(discover ? std::move(discover) : Discover(&AgentCommands::discover))
{
}

QList<AgentCommand> AgentCommandCache::cached(const QString& id, const QString& project)
{
    // U+001F keeps pairs apart that would join alike, such as "ab" with "c" and "a" with "bc".
    const QString key = id + QChar(0x1F) + project;
    {
        const QMutexLocker locker(&m_lock);
        const auto it = m_entries.constFind(key);
        if (it != m_entries.cend()) {
            // A clock set back makes the entry stale too, rather than fresh until the clock catches up.
            const qint64 age = it->at.msecsTo(platform::now());
            if (age >= 0 && age < freshFor.count()) {
                return it->commands;
            }
        }
    }
    QList<AgentCommand> commands = m_discover(id, project);
    const QMutexLocker locker(&m_lock);
    // Stamped after the discovery, so the time a slow search takes does not use up the 20 seconds.
    m_entries.insert(key, Entry{platform::now(), commands});
    return commands;
}

AgentCommandCache& AgentCommandCache::shared()
{
    static AgentCommandCache cache;
    return cache;
}
