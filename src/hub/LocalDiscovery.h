#pragma once

#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "hub/ProviderUsageLoop.h"
#include "platform/FileWatcher.h"
#include "platform/ProcessExitWatcher.h"
#include "platform/TaskHandle.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// Discovery of the agents no Herdr connection reports: live Codex conversations on a fixed rhythm,
// outside-terminal agents pass by pass with watchers on their processes and Claude Code's session files
// in between; also the bridges' servers it starts and the usage windows. Main thread only; part of
// HerdrClient, publishing through its signals.
class LocalDiscovery final {
public:
    LocalDiscovery(HerdrClient& hub, HerdrClient::Services& services);
    ~LocalDiscovery();
    LocalDiscovery(const LocalDiscovery&) = delete;
    LocalDiscovery& operator=(const LocalDiscovery&) = delete;

    // Starts the usage updates, the bridges and both discovery loops; later calls start nothing twice.
    void start();
    // The local pass alone (the live discovery check): no usage, bridges or live Codex listing.
    void startLocalOnly();
    void wake();
    [[nodiscard]] QStringList watchedPaths() const;
    [[nodiscard]] QList<int> watchedProcesses() const;

    [[nodiscard]] const HerdrClient::AgentListing& scanExternal() const { return m_scanExternal; }
    void setScanExternal(HerdrClient::AgentListing scan);
    // HerdrClient::relistCodexLive, as a task of the hub.
    static QCoro::Task<Result<QList<HerdrAgent>>> relistCodexLive(HubTask task);
    [[nodiscard]] const std::optional<QString>& codexConnectionError() const { return m_codexConnectionError; }
    // Whether a live Codex listing has ended yet (well or not): until then no conversation is known loaded.
    [[nodiscard]] bool codexListed() const { return m_codexListed; }
    // HerdrClient::heldQueues, watchCodexQueue and startHeldQueue.
    [[nodiscard]] const QSet<QString>& heldQueues() const { return m_heldQueues; }
    void watchQueue(const QString& conversation);
    void startHeldQueue(const HerdrAgent& live);
    [[nodiscard]] const std::optional<QString>& discoveryError() const { return m_discoveryError; }
    [[nodiscard]] const QList<ProviderUsage>& providerUsage() const { return m_providerUsage; }
    [[nodiscard]] ClaudePermissionServerInterface& claudePermissions() const { return *m_claudePermissions; }
    [[nodiscard]] CodexRequestControllerInterface& codexRequests() const { return *m_codexRequests; }

private:
    friend struct HubSources;

    [[nodiscard]] static LocalDiscovery& of(const HubTask& task);
    [[nodiscard]] static LocalDiscovery* of(const QPointer<HerdrClient>& hub);
    void startUsageUpdates();
    static QCoro::Task<> codexDiscoveryLoop(HubTask task);
    static QCoro::Task<> localDiscoveryLoop(HubTask task);
    void publishCodexListing(const Result<QList<HerdrAgent>>& listing);
    // Reads the watched queues of the conversations listed: held, or empty and no longer watched, the line
    // that said the message was queued gone with it. A conversation that runs a turn holds nothing; one no
    // longer listed is forgotten.
    static QCoro::Task<> checkQueues(HubTask task);
    void setHeld(const QString& conversation, const std::optional<QString>& first);
    static QCoro::Task<> startQueue(HubTask task, HerdrAgent live, QString first);
    void publishScan(const Result<QList<HerdrAgent>>& scan);
    void watchAgents(const QList<HerdrAgent>& agents);
    void watchFile(const QString& path);
    [[nodiscard]] static QString claudeSessions();

    HerdrClient& m_hub;
    // Cancelled at the end: ends the socket waits of the built-in Codex listing and usage reading, which
    // the quit would otherwise wait out on a silent server.
    platform::CancelToken m_lifetime = platform::Cancellation::create();
    HerdrClient::AgentListing m_scanExternal;
    HerdrClient::AgentListing m_listCodexLive;
    std::unique_ptr<ClaudePermissionServerInterface> m_claudePermissions;
    std::unique_ptr<CodexRequestControllerInterface> m_codexRequests;
    std::function<void()> m_installClaudeHook;
    ProviderUsageLoop::CodexUsage m_codexUsage;
    ProviderUsageLoop* m_usageTask = nullptr;
    QList<ProviderUsage> m_providerUsage;
    std::optional<QString> m_codexConnectionError;
    bool m_codexListed = false;
    // The conversations a message was queued into, watched until their queue is empty, each with the number
    // of the last message queued into it; of those, the ones whose queue is held, with the first message it
    // holds.
    QHash<QString, quint64> m_queueWatch;
    quint64 m_queued = 0;
    QSet<QString> m_heldQueues;
    QHash<QString, QString> m_heldFirst;
    // Starting held queues; ends with the hub.
    platform::TaskHandle m_queueWork;
    std::optional<QString> m_discoveryError;
    std::optional<platform::TaskHandle> m_codexDiscoveryTask;
    std::optional<platform::TaskHandle> m_discoveryTask;
    std::optional<platform::TaskHandle> m_discoveryWake;
    bool m_rescanPending = false;
    std::map<int, std::unique_ptr<platform::ProcessExitWatcher>> m_exitSources;
    std::map<QString, std::unique_ptr<platform::FileWatcher>> m_fileSources;
};
