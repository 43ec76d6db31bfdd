/*
 * Keeps the hub's lists of live Codex conversations and outside-terminal agents current through
 * two independent loops. Each pass awaits a listing, asks whether its task is stale, publishes the
 * result into the inventory and then reconciles the selection. The Codex loop goes on to check
 * message queues that may be held. The outside loop waits between scans until its time is up or a
 * process or file watcher calls wake(). Since the hub can drop this object during an await, the
 * coroutines reach it again through their task each time.
 */
#include "hub/LocalDiscovery.h"

#include "actions/SavedMachines.h"
#include "bridges/ClaudePermissionServer.h"
#include "bridges/ClaudePermissions.h"
#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexLive.h"
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestController.h"
#include "hub/AgentInventory.h"
#include "hub/AgentSelection.h"
#include "hub/CommandLineTools.h"
#include "hub/LightTracker.h"
#include "hub/Publish.h"
#include "local_agents/AgentSends.h"
#include "local_agents/ExternalAgents.h"
#include "model/AgentProvider.h"
#include "model/HerdrProtocol.h"
#include "model/HerdrProvider.h"
#include "platform/ConfigFolders.h"

#include <QDir>

#include <algorithm>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr platform::Millis codexPeriod = 3s;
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

QCoro::Task<Result<QList<HerdrAgent>>> listNothing() { co_return QList<HerdrAgent>{}; }

// The usage loop wants the row alone, and nothing when the app server cannot give one.
QCoro::Task<std::optional<ProviderUsage>> readCodexUsage(platform::CancelToken cancel)
{
    const Result<CodexLocalServer::Usage> usage = co_await CodexLocalServer::usage(std::move(cancel));
    co_return usage ? std::optional<ProviderUsage>(usage->row) : std::nullopt;
}

EventSink& events(const HerdrClient::Services& services)
{
    return services.events ? *services.events : EventSink::none();
}

} // namespace

// A service that is given is moved out of `services`; a missing one is replaced by the real
// implementation. The default listings copy m_lifetime, so it must stay declared above the members
// that hold them: members are initialised in declaration order.
LocalDiscovery::LocalDiscovery(HerdrClient& hub, HerdrClient::Services& services)
    : m_hub(hub),
      m_scanExternal(services.scanExternal ? std::move(services.scanExternal) : HerdrClient::AgentListing([] { return ExternalAgents::scan(); })),
      m_listCodexLive(services.listCodexLive
                          ? std::move(services.listCodexLive)
                          : HerdrClient::AgentListing([cancel = m_lifetime] { return CodexLive::list(cancel); })),
      m_claudePermissions(services.claudePermissions ? std::move(services.claudePermissions)
                                                     : std::make_unique<ClaudePermissionServer>(events(services))),
      m_codexRequests(services.codexRequests ? std::move(services.codexRequests)
                                             : std::make_unique<CodexRequestController>(events(services))),
      m_installClaudeHook(services.installClaudeHook ? std::move(services.installClaudeHook)
                                                     : std::function<void()>(ClaudePermissions::installAtLaunch)),
      m_codexUsage(services.codexUsage
                       ? std::move(services.codexUsage)
                       : ProviderUsageLoop::CodexUsage([cancel = m_lifetime] { return readCodexUsage(cancel); }))
{
}

LocalDiscovery::~LocalDiscovery()
{
    // Reaches the work that holds a copy of m_lifetime, such as a default listing in flight, while
    // the handles below end the loops and the queue start.
    m_lifetime->cancel();
    platform::cancelAndClear(m_codexDiscoveryTask);
    platform::cancelAndClear(m_discoveryTask);
    platform::cancelAndClear(m_discoveryWake);
    m_queueWork.cancel();
    // Deleted here rather than left to the hub, because the handler of its rowsChanged signal
    // captures `this` and would otherwise outlive it.
    delete m_usageTask;
}

// Dereferences without a check, so it may be called only while the task is not stale: stale() is
// what tests that the hub and its discovery exist.
LocalDiscovery& LocalDiscovery::of(const HubTask& task) { return *task.hub().m_discovery; }

// For the watchers' callbacks, which are system events rather than tasks.
LocalDiscovery* LocalDiscovery::of(const QPointer<HerdrClient>& hub) { return hub ? hub->m_discovery.get() : nullptr; }

void LocalDiscovery::setScanExternal(HerdrClient::AgentListing scan)
{
    // An empty function here means a listing that finds nothing, unlike in the constructor, where
    // it selects the real scan.
    m_scanExternal = scan ? std::move(scan) : HerdrClient::AgentListing(listNothing);
}

void LocalDiscovery::start()
{
    startUsageUpdates();
    m_hub.savedMachines()->startMachineDiscovery();
    m_claudePermissions->start();
    if (m_installClaudeHook) {
        m_installClaudeHook();
    }
    m_codexRequests->start(CodexLocalServer::socketPath());
    if (!m_codexDiscoveryTask) {
        // Stored before the loop is called, since a QCoro task runs up to its first suspension
        // inside the call. The stored handle also keeps a second start() from adding another loop.
        m_codexDiscoveryTask = platform::TaskHandle();
        codexDiscoveryLoop(HubTask(m_hub, *m_codexDiscoveryTask));
    }
    startLocalOnly();
}

void LocalDiscovery::startLocalOnly()
{
    if (!m_discoveryTask) {
        m_discoveryTask = platform::TaskHandle();
        localDiscoveryLoop(HubTask(m_hub, *m_discoveryTask));
    }
}

void LocalDiscovery::startUsageUpdates()
{
    if (m_usageTask) {
        return;
    }
    QPointer<HerdrClient> self(&m_hub);
    m_usageTask = new ProviderUsageLoop(
        ProviderUsageLoop::Sources{
            m_codexUsage,
            [self] {
                // Collected anew from the inventory at each request, so the usage loop follows
                // agents as they come and go. Without a hub the set is empty.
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
        &m_hub);
    QObject::connect(m_usageTask, &ProviderUsageLoop::rowsChanged, &m_hub, [this](const QList<ProviderUsage>& rows) {
        publishValue(m_providerUsage, rows, m_hub, &HerdrClient::providerUsageChanged);
    });
    m_usageTask->start();
}

// ---- Live Codex conversations ----

QCoro::Task<> LocalDiscovery::codexDiscoveryLoop(HubTask task)
{
    while (!task.stale()) {
        // The copy lives in this coroutine's frame, so the function survives even if the hub drops
        // its discovery during the await.
        const HerdrClient::AgentListing list = of(task).m_listCodexLive;
        const Result<QList<HerdrAgent>> listing = co_await list();
        if (task.stale()) {
            break;
        }
        of(task).publishCodexListing(listing);
        task.hub().m_selection->reconcile();
        co_await checkQueues(task);
        // checkQueues returns early when the task goes stale but does not report it, so the
        // question is asked again here.
        if (task.stale()) {
            break;
        }
        // The pause follows the pass, so the rhythm is 3 s plus the pass itself: a pass of 1 s
        // starts again after 4 s.
        const bool goOn = co_await task.sleep(codexPeriod);  // trap 2
        if (!goOn) {
            break;
        }
    }
    task.markFinished();
}

void LocalDiscovery::publishCodexListing(const Result<QList<HerdrAgent>>& listing)
{
    AgentInventory& inventory = *m_hub.m_inventory;
    // Set for a failed listing too: it tells that a listing has ended, not that one succeeded.
    m_codexListed = true;
    if (listing.ok()) {
        // Replacing an equal list would still drop the inventory cache.
        if (inventory.codexAgents() != listing.value()) {
            inventory.setCodexAgents(listing.value());
        }
        m_codexRequests->watch(CodexLive::watched(listing.value()));
        publishValue(m_codexConnectionError, std::optional<QString>(),
                     m_hub, &HerdrClient::codexConnectionErrorChanged);
        return;
    }
    // A failure empties the list, so conversations that can no longer be confirmed do not linger.
    // The test spares an already empty list a needless replacement on each failed pass.
    if (!inventory.codexAgents().isEmpty()) {
        inventory.setCodexAgents({});
    }
    m_codexRequests->watch({});
    const QString message = QStringLiteral("Codex live connection unavailable: ") + listing.error();
    publishValue(m_codexConnectionError, std::optional<QString>(message),
                 m_hub, &HerdrClient::codexConnectionErrorChanged);
}

// ---- Held queues ----

void LocalDiscovery::watchQueue(const QString& conversation) { m_queueWatch.insert(conversation, ++m_queued); }

void LocalDiscovery::setHeld(const QString& conversation, const std::optional<QString>& first)
{
    // m_heldFirst is brought up to date before the set is published, so whoever reacts to the
    // change already finds the matching first message. When only the first message differs, the
    // set itself stays the same.
    QSet<QString> held = m_heldQueues;
    if (first) {
        m_heldFirst.insert(conversation, *first);
        held.insert(conversation);
    } else {
        m_heldFirst.remove(conversation);
        held.remove(conversation);
    }
    publishValue(m_heldQueues, held, m_hub);
}

QCoro::Task<> LocalDiscovery::checkQueues(HubTask task)
{
    // Works on a sorted copy of the keys, because the map can change during the awaits and its own
    // order is not fixed. A conversation added meanwhile waits for the next pass.
    QList<QString> watched = of(task).m_queueWatch.keys();
    std::sort(watched.begin(), watched.end());
    for (const QString& conversation : std::as_const(watched)) {
        // Fetched again for each conversation, since the await further down gives a new listing
        // the chance to replace the list.
        const QList<HerdrAgent>& listed = task.hub().codexAgents();
        const auto row = std::find_if(listed.cbegin(), listed.cend(),
                                      [&](const HerdrAgent& live) { return live.paneID == conversation; });
        // A conversation that is no longer listed loses both its watch and its hold.
        if (row == listed.cend()) {
            of(task).m_queueWatch.remove(conversation);
            of(task).setHeld(conversation, std::nullopt);
            continue;
        }
        // Copied before the await: `row` points into a list that may be replaced while the queue
        // is read.
        const QString agent = row->id();
        // The number marks the latest message queued. If it is 4 now and watchQueue raises it to 5
        // during the read, the comparison below fails and the conversation stays watched, even
        // though the queue was read as empty.
        const quint64 lastQueued = of(task).m_queueWatch.value(conversation);
        const Result<CodexLive::Queue> queue = co_await CodexLive::readQueue(conversation, task.token());
        if (task.stale()) {
            co_return;
        }
        // An unreadable queue leaves what was known.
        if (!queue) {
            continue;
        }
        LocalDiscovery& self = of(task);
        self.setHeld(conversation, queue->held);
        // Empty, the message queued last has started: its "Queued" line has said all it had to. Not so when
        // another was queued while this was read.
        if (queue->empty && self.m_queueWatch.value(conversation) == lastQueued) {
            self.m_queueWatch.remove(conversation);
            task.hub().sends().endSentLine(agent);
        }
    }
}

void LocalDiscovery::startHeldQueue(const HerdrAgent& live)
{
    const auto first = m_heldFirst.constFind(live.paneID);
    // begin() is asked last, only when a held message is known, because a successful begin() has
    // to be matched by the end() that startQueue calls once the request has succeeded or failed.
    if (first == m_heldFirst.cend() || !m_hub.sends().begin(live.id())) {
        return;
    }
    // startQueue takes the agent and the message id by value; references into the list or the map
    // could dangle during its await.
    startQueue(HubTask(m_hub, m_queueWork), live, *first);
}

// As the Queue tab's "Start now" on the first message: Codex then runs the queue again.
QCoro::Task<> LocalDiscovery::startQueue(HubTask task, HerdrAgent live, QString first)
{
    // For a live Codex row the pane id serves as the thread id.
    const QJsonObject params{{QStringLiteral("threadId"), live.paneID}, {QStringLiteral("queuedSubmissionId"), first}};
    const QString method = QStringLiteral("thread/queue/start");
    const Result<QJsonObject> started =
        co_await CodexDailyAPI::call(method, params, CodexLocalServer::socketPath(), task.token());
    if (task.stale()) {
        co_return;
    }
    LocalDiscovery& self = of(task);
    // Success clears the hold at once instead of at the next queue check. A failure keeps it, so
    // the same message can be started again.
    if (started) {
        self.setHeld(live.paneID, std::nullopt);
    } else {
        task.hub().sends().setSendStatus(live.id(), HerdrProtocol::sentence(QStringLiteral("Couldn't start the queue: ") + started.error()));
    }
    task.hub().sends().end(live.id());
}

QCoro::Task<Result<QList<HerdrAgent>>> LocalDiscovery::relistCodexLive(HubTask task)
{
    const HerdrClient::AgentListing list = of(task).m_listCodexLive;
    const Result<QList<HerdrAgent>> listing = co_await list();
    if (task.stale()) {
        co_return cancelledFailure();
    }
    // A failure leaves the inventory and the watched requests as they are and goes back to the
    // caller, whereas the periodic pass empties both.
    if (!listing) {
        co_return listing.failure();
    }
    AgentInventory& inventory = *task.hub().m_inventory;
    inventory.setCodexAgents(*listing);
    inventory.invalidate();
    of(task).m_codexRequests->watch(CodexLive::watched(*listing));
    co_return listing;
}

// ---- Outside-terminal agents ----

QCoro::Task<> LocalDiscovery::localDiscoveryLoop(HubTask task)
{
    while (!task.stale()) {
        const HerdrClient::AgentListing scan = of(task).m_scanExternal;
        const Result<QList<HerdrAgent>> found = co_await scan();
        if (task.stale()) {
            break;
        }
        of(task).publishScan(found);

        // An event that arrived during the scan has set the flag, so the 5 s wait is skipped: the
        // scan may have missed what the event announced.
        if (!of(task).m_rescanPending) {
            // Its own handle: a watched event cancels the wait, never the loop.
            const platform::TaskHandle wake;
            of(task).m_discoveryWake = wake;
            // The outcome does not matter, since a wait that ran out and one cut short by wake()
            // both lead to the next scan. Only staleness ends the loop.
            co_await wake.sleep(discoveryWait);
            if (task.stale()) {
                break;
            }
        }
        // Cleared before the short pause. An event within the pause sets it again, which at worst
        // costs one extra scan; clearing after the pause could lose the event.
        of(task).m_rescanPending = false;
        const bool goOn = co_await task.sleep(rescanPause);  // trap 2
        if (!goOn) {
            break;
        }
    }
    task.markFinished();
}

void LocalDiscovery::publishScan(const Result<QList<HerdrAgent>>& scan)
{
    AgentInventory& inventory = *m_hub.m_inventory;
    if (scan.ok()) {
        if (inventory.externalAgents() != scan.value()) {
            m_hub.setExternalAgents(scan.value());
        } else {
            m_hub.m_lights->noteConversations(scan.value());  // the pass read the files' dates afresh
        }
        publishValue(m_discoveryError, std::optional<QString>(), m_hub, &HerdrClient::discoveryErrorChanged);
        m_hub.m_selection->reconcile();
        watchAgents(scan.value());
        return;
    }
    // The watchers stay: a failed scan says nothing about the agents found before.
    if (!inventory.externalAgents().isEmpty()) {
        m_hub.setExternalAgents({});
    }
    const QString message = QStringLiteral("Local discovery unavailable: ") + scan.error();
    publishValue(m_discoveryError, std::optional<QString>(message), m_hub, &HerdrClient::discoveryErrorChanged);
    m_hub.m_selection->reconcile();
}

void LocalDiscovery::wake()
{
    // The flag covers a wake that comes while no wait is running. It is set before the cancel, so
    // that the loop finds it already in place whenever it resumes.
    m_rescanPending = true;
    if (m_discoveryWake) {
        m_discoveryWake->cancel();
    }
}

void LocalDiscovery::watchAgents(const QList<HerdrAgent>& agents)
{
    QSet<int> pids;
    for (const HerdrAgent& agent : agents) {
        if (agent.externalProcess) {
            pids.insert(agent.externalProcess->pid);
        }
    }
    // Watchers are adjusted by difference: going from processes 10 and 11 to 11 and 12 drops the
    // first, keeps the second untouched and adds the third. Renewing them all would open a gap in
    // which an exit could go unnoticed.
    std::erase_if(m_exitSources, [&](const auto& entry) { return !pids.contains(entry.first); });
    QPointer<HerdrClient> self(&m_hub);
    for (const int pid : std::as_const(pids)) {
        if (m_exitSources.contains(pid)) {
            continue;
        }
        // Not dropped by its own exit: the next pass drops it once the process is no longer found.
        m_exitSources.emplace(pid, std::make_unique<platform::ProcessExitWatcher>(pid, [self] {
                                  if (LocalDiscovery* discovery = of(self)) {
                                      discovery->wake();
                                  }
                              }));
    }

    // The folder is in the set even when no agent was found. Each Claude process adds its own
    // file, such as 4321.json for process 4321.
    const QString sessions = claudeSessions();
    QSet<QString> paths{sessions};
    for (const HerdrAgent& agent : agents) {
        if (providerOfProgram(agent.provider) == AgentProvider::claude && agent.externalProcess) {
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

void LocalDiscovery::watchFile(const QString& path)
{
    QPointer<HerdrClient> self(&m_hub);
    // The callback has to exist before the watcher does, so it shares this slot, which is filled
    // once open() has returned. The QPointer turns null when the watcher is destroyed.
    const auto source = std::make_shared<QPointer<platform::FileWatcher>>();
    auto watcher = platform::FileWatcher::open(path, [self, source, path](platform::FileWatcher::Events events) {
        LocalDiscovery* discovery = of(self);
        if (!discovery) {
            return;
        }
        using Event = platform::FileWatcher::Event;
        const auto entry = discovery->m_fileSources.find(path);
        // True only if the entry at this path is still the watcher that sent the event. A late
        // event from a replaced watcher must not remove its successor.
        const bool current = entry != discovery->m_fileSources.end() && *source && entry->second.get() == *source;
        if (current && (events & (Event::renamed | Event::deleted))) {
            // The next pass watches whatever stands at the path then. Deleted later: this runs inside
            // the watcher's own notification.
            entry->second.release()->deleteLater();
            // The entry was released above, so erasing it destroys no watcher; with the entry
            // gone, watchAgents sees the path as unwatched.
            discovery->m_fileSources.erase(entry);
        }
        discovery->wake();
    });
    // A failed open stores nothing, so the next watchAgents call that still wants the path tries
    // again.
    if (watcher) {
        *source = watcher.get();
        m_fileSources.emplace(path, std::move(watcher));
    }
}

QString LocalDiscovery::claudeSessions()
{
    return platform::ConfigFolders::claude() + QStringLiteral("/sessions");
}

QStringList LocalDiscovery::watchedPaths() const
{
    // A path whose watcher could not be opened, or was let go after a rename or deletion, is
    // missing here until a later pass opens one.
    QStringList paths;
    for (const auto& entry : m_fileSources) {
        paths.append(entry.first);
    }
    return paths;
}

QList<int> LocalDiscovery::watchedProcesses() const
{
    // May still name a process that has exited, until a successful scan drops its watcher.
    QList<int> pids;
    for (const auto& entry : m_exitSources) {
        pids.append(entry.first);
    }
    return pids;
}
