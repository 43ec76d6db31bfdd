/*
 * Runs the hub's background discovery as coroutine loops that fetch a listing, publish it on the
 * hub and sleep until the next round. startDiscovery starts them, and each loop tests its hub
 * pointer and task handle again after a wait, since the hub may be destroyed or the task cancelled
 * meanwhile. A successful local scan renews the process and file watchers; an event from one of
 * them calls wakeDiscovery, which brings the next scan forward. Both kinds of listing end in
 * reconcileSelection, so the selection follows agents that come and go.
 */
#include "hub/HerdrClient.h"

#include "actions/HerdrProvider.h"
#include "bridges/CodexLocalServer.h"
#include "hub/CommandLineTools.h"

#include <QDir>

#include <chrono>

// Background discovery: live Codex conversations on a fixed rhythm, outside-terminal agents pass by pass
// with watchers on their processes and Claude Code's session files in between, and the usage windows.

namespace {

using namespace std::chrono_literals;

// The pause after a listing is published, not a fixed beat: a listing that takes 1 s makes the
// round 4 s long.
constexpr platform::Millis codexPeriod = 3s;
// The longest wait between two scans. A watched event ends it early, so this rhythm is what finds
// an agent that no watcher covers yet.
constexpr platform::Millis discoveryWait = 5s;
// Gathers a burst of exits and session-file changes into one pass.
constexpr platform::Millis rescanPause = 12ms;

QList<ProviderUsageSources::CatalogueEntry> usageCatalogue()
{
    QList<ProviderUsageSources::CatalogueEntry> entries;
    for (const HerdrProvider& provider : HerdrProvider::all()) {
        entries.append({provider.id, provider.name, provider.executable, provider.launchable});
    }
    return entries;
}

} // namespace

// Can be called again: the usage loop and the two discovery loops start only while their fields
// are empty.
void HerdrClient::startDiscovery()
{
    startUsageUpdates();
    startMachineDiscovery();
    m_claudePermissions->start();
    if (m_installClaudeHook) {
        m_installClaudeHook();
    }
    m_codexRequests->start(CodexLocalServer::socketPath());
    if (!m_codexDiscoveryTask) {
        // Stored before the loop is called, because a QCoro task runs at once up to its first real
        // wait and takes its own copy of the handle.
        m_codexDiscoveryTask = platform::TaskHandle();
        codexDiscoveryLoop(this, *m_codexDiscoveryTask);
    }
    if (!m_discoveryTask) {
        m_discoveryTask = platform::TaskHandle();
        localDiscoveryLoop(this, *m_discoveryTask);
    }
}

void HerdrClient::startUsageUpdates()
{
    if (m_usageTask) {
        return;
    }
    QPointer<HerdrClient> self(this);
    m_usageTask = new ProviderUsageLoop(
        ProviderUsageLoop::Sources{
            m_codexUsage,
            [self] {
                // Worked out on each call, so the answer follows the current inventory. Three
                // agents of one provider count once, and a destroyed hub gives an empty set.
                QSet<QString> providers;
                if (self) {
                    for (const HerdrAgent& agent : self->inventory().all) {
                        providers.insert(agent.provider);
                    }
                }
                return providers;
            },
            usageCatalogue(),
            [](const QString& executable) { return CommandLineTools::find(executable).has_value(); },
        },
        this);
    QObject::connect(m_usageTask, &ProviderUsageLoop::rowsChanged, this, [this](const QList<ProviderUsage>& rows) {
        publish(m_providerUsage, rows, &HerdrClient::providerUsageChanged);
    });
    m_usageTask->start();
}

// ---- Live Codex conversations ----

QCoro::Task<> HerdrClient::codexDiscoveryLoop(QPointer<HerdrClient> hub, platform::TaskHandle task)
{
    while (hub && !task.isCancelled()) {
        // Copied into the coroutine's frame: the callable has to outlive the awaited listing, even
        // when the hub is destroyed during it.
        const AgentListing list = hub->m_listCodexLive;
        const Result<QList<HerdrAgent>> listing = co_await list();
        if (!hub || task.isCancelled()) {
            break;
        }
        hub->publishCodexListing(listing);
        // Needed after a failed listing too: that has just emptied the live agents, and the
        // selected conversation may have gone with them.
        hub->reconcileSelection();
        if (!co_await task.sleep(codexPeriod)) {
            break;
        }
    }
    task.markFinished();
}

// Turns one listing into hub state. Success replaces the agents if they differ, passes their
// conversation ids on to be watched and clears the error. Failure empties both agents and ids, so
// no outdated conversation stays listed beside the error message.
void HerdrClient::publishCodexListing(const Result<QList<HerdrAgent>>& listing)
{
    if (listing.ok()) {
        // Replacing an equal list would still drop the inventory cache.
        if (m_codexAgents != listing.value()) {
            setCodexAgents(listing.value());
        }
        QSet<QString> conversations;
        for (const HerdrAgent& agent : listing.value()) {
            conversations.insert(agent.paneID);
        }
        m_codexRequests->watch(conversations);
        publish(m_codexConnectionError, std::optional<QString>(), &HerdrClient::codexConnectionErrorChanged);
        return;
    }
    if (!m_codexAgents.isEmpty()) {
        setCodexAgents({});
    }
    m_codexRequests->watch({});
    const QString message = QStringLiteral("Codex live connection unavailable: ") + listing.error();
    publish(m_codexConnectionError, std::optional<QString>(message), &HerdrClient::codexConnectionErrorChanged);
}

// ---- Outside-terminal agents ----

QCoro::Task<> HerdrClient::localDiscoveryLoop(QPointer<HerdrClient> hub, platform::TaskHandle task)
{
    while (hub && !task.isCancelled()) {
        const AgentListing scan = hub->m_scanExternal;
        const Result<QList<HerdrAgent>> found = co_await scan();
        if (!hub || task.isCancelled()) {
            break;
        }
        hub->publishScan(found);

        // An event during the scan leaves this set, and the wait is skipped: the listing just
        // published may be older than the event.
        if (!hub->m_rescanPending) {
            // Its own handle: a watched event cancels the wait, never the loop.
            const platform::TaskHandle wake;
            hub->m_discoveryWake = wake;
            co_await wake.sleep(discoveryWait);
            if (!hub) {
                break;
            }
        }
        if (task.isCancelled()) {
            break;
        }
        // Cleared before the pause and the next scan, so an event in either sets it again and gets
        // another pass without the 5 s wait.
        hub->m_rescanPending = false;
        co_await platform::sleep(rescanPause);
    }
    task.markFinished();
}

// Both outcomes publish the agents and the error before the selection is checked, so
// reconcileSelection works from the new inventory. Only a successful scan renews the watchers.
void HerdrClient::publishScan(const Result<QList<HerdrAgent>>& scan)
{
    if (scan.ok()) {
        if (m_externalAgents != scan.value()) {
            setExternalAgents(scan.value());
        }
        publish(m_discoveryError, std::optional<QString>(), &HerdrClient::discoveryErrorChanged);
        reconcileSelection();
        watchAgents(scan.value());
        return;
    }
    // The watchers stay: a failed scan says nothing about the agents found before.
    if (!m_externalAgents.isEmpty()) {
        setExternalAgents({});
    }
    const QString message = QStringLiteral("Local discovery unavailable: ") + scan.error();
    publish(m_discoveryError, std::optional<QString>(message), &HerdrClient::discoveryErrorChanged);
    reconcileSelection();
}

// Both steps are needed: the flag covers an event that comes while a scan runs, and cancelling the
// wake handle ends a wait already in progress.
void HerdrClient::wakeDiscovery()
{
    m_rescanPending = true;
    if (m_discoveryWake) {
        m_discoveryWake->cancel();
    }
}

// Brings both watcher maps in line with the agents found. Entries no longer wanted are erased,
// which destroys their watchers, and only missing ones are added, so a watcher still needed keeps
// running from pass to pass.
void HerdrClient::watchAgents(const QList<HerdrAgent>& agents)
{
    QSet<int> pids;
    for (const HerdrAgent& agent : agents) {
        if (agent.externalProcess) {
            pids.insert(agent.externalProcess->pid);
        }
    }
    std::erase_if(m_exitSources, [&](const auto& entry) { return !pids.contains(entry.first); });
    QPointer<HerdrClient> self(this);
    for (const int pid : std::as_const(pids)) {
        if (m_exitSources.contains(pid)) {
            continue;
        }
        // Not dropped by its own exit: the next pass drops it once the process is no longer found.
        m_exitSources.emplace(pid, std::make_unique<platform::ProcessExitWatcher>(pid, [self] {
                                  if (self) {
                                      self->wakeDiscovery();
                                  }
                              }));
    }

    const QString sessions = claudeSessions();
    // The folder itself is in the set even when no agent was found. A Claude agent with process id
    // 412 adds the file 412.json inside it.
    QSet<QString> paths{sessions};
    for (const HerdrAgent& agent : agents) {
        if (agent.provider == QLatin1String("claude") && agent.externalProcess) {
            paths.insert(sessions + QLatin1Char('/') + QString::number(agent.externalProcess->pid) +
                         QStringLiteral(".json"));
        }
    }
    std::erase_if(m_fileSources, [&](const auto& entry) { return !paths.contains(entry.first); });
    for (const QString& path : std::as_const(paths)) {
        if (!m_fileSources.contains(path)) {
            watchFile(path);
        }
    }
}

// Opens one watcher and stores it under its path. When open yields nothing, no entry is made, so
// the next successful pass that wants the path tries again.
void HerdrClient::watchFile(const QString& path)
{
    QPointer<HerdrClient> self(this);
    // Filled in only after open returns, because the callback is built before its watcher exists.
    // It lets the callback tell whether the map still holds that very watcher or a later one for
    // the same path, which it must not remove.
    const auto source = std::make_shared<QPointer<platform::FileWatcher>>();
    auto watcher = platform::FileWatcher::open(path, [self, source, path](platform::FileWatcher::Events events) {
        if (!self) {
            return;
        }
        using Event = platform::FileWatcher::Event;
        const auto entry = self->m_fileSources.find(path);
        const bool current = entry != self->m_fileSources.end() && *source && entry->second.get() == *source;
        if (current && (events & (Event::renamed | Event::deleted))) {
            // The next pass watches whatever stands at the path then. Deleted later: this runs inside
            // the watcher's own notification.
            entry->second.release()->deleteLater();
            self->m_fileSources.erase(entry);
        }
        self->wakeDiscovery();
    });
    if (watcher) {
        *source = watcher.get();
        m_fileSources.emplace(path, std::move(watcher));
    }
}

// The environment variable replaces the whole root, not just the home folder: with
// CLAUDE_CONFIG_DIR set to /tmp/c the result is /tmp/c/sessions.
QString HerdrClient::claudeSessions()
{
    const QString root = qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR") ? qEnvironmentVariable("CLAUDE_CONFIG_DIR")
                                                                        : QDir::homePath() + QStringLiteral("/.claude");
    return root + QStringLiteral("/sessions");
}

QStringList HerdrClient::watchedPaths() const
{
    QStringList paths;
    for (const auto& entry : m_fileSources) {
        paths.append(entry.first);
    }
    return paths;
}

QList<int> HerdrClient::watchedProcesses() const
{
    QList<int> pids;
    for (const auto& entry : m_exitSources) {
        pids.append(entry.first);
    }
    return pids;
}
