#pragma once

#include "bridges/ClaudePermissionServerInterface.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "hub/DraftStore.h"
#include "hub/HerdrAgent.h"
#include "hub/ProviderUsage.h"
#include "hub/ProviderUsageLoop.h"
#include "hub/RefreshStream.h"
#include "platform/Result.h"
#include "local_agents/AgentSessionDetails.h"
#include "local_agents/AgentTranscriptMessage.h"
#include "local_agents/AgentTranscriptSnapshot.h"
#include "platform/BackgroundProcess.h"
#include "platform/FileWatcher.h"
#include "platform/ProcessExitWatcher.h"
#include "platform/TaskHandle.h"
#include "hub/AgentLight.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// The hub: the one object that knows every agent. It gathers the Herdr panes of this machine, the live
// Codex conversations, the agents in outside terminals and those of saved machines into one merged
// inventory with status lights, keeps the drafts and runs the Herdr connection. Main thread only; every
// published value is replaced only when it differs, then its signal and `changed` fire.
class HerdrClient final : public QObject {
    Q_OBJECT
    Q_PROPERTY(DraftStore* draftStore READ draftStore CONSTANT)
    Q_PROPERTY(QList<HerdrAgent> agents READ agents NOTIFY agentsChanged)
    Q_PROPERTY(QList<HerdrAgent> externalAgents READ externalAgents NOTIFY externalAgentsChanged)
    Q_PROPERTY(QList<HerdrAgent> codexAgents READ codexAgents NOTIFY codexAgentsChanged)
    Q_PROPERTY(QList<HerdrAgent> remoteAgents READ remoteAgents NOTIFY remoteAgentsChanged)
    Q_PROPERTY(QSet<QString> connectedMachines READ connectedMachines NOTIFY connectedMachinesChanged)
    Q_PROPERTY(bool inventoryComplete READ inventoryComplete NOTIFY inventoryCompleteChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString sessionName READ sessionName WRITE setSessionName NOTIFY sessionNameChanged)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY sessionCountChanged)
    Q_PROPERTY(QString executablePath READ executablePath WRITE setExecutablePath NOTIFY executablePathChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QHash<QString, QDateTime> seenAt READ seenAt NOTIFY seenAtChanged)
    Q_PROPERTY(std::optional<QString> selectedID READ selectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(QList<AgentTranscriptMessage> transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(std::optional<QString> transcriptNotice READ transcriptNotice NOTIFY transcriptNoticeChanged)
    Q_PROPERTY(AgentSessionDetails sessionDetails READ sessionDetails NOTIFY sessionDetailsChanged)
    Q_PROPERTY(QString visibleOutput READ visibleOutput NOTIFY visibleOutputChanged)
    Q_PROPERTY(QString output READ output NOTIFY outputChanged)
    Q_PROPERTY(bool hasLoadedOutput READ hasLoadedOutput NOTIFY hasLoadedOutputChanged)
    Q_PROPERTY(std::optional<QString> outputError READ outputError NOTIFY outputErrorChanged)
    Q_PROPERTY(bool startingServer READ startingServer NOTIFY startingServerChanged)
    Q_PROPERTY(std::optional<QString> launchError READ launchError NOTIFY launchErrorChanged)
    Q_PROPERTY(bool creatingAgent READ creatingAgent NOTIFY creatingAgentChanged)
    Q_PROPERTY(bool integrationBusy READ integrationBusy NOTIFY integrationBusyChanged)
    Q_PROPERTY(std::optional<QString> codexConnectionError READ codexConnectionError NOTIFY codexConnectionErrorChanged)
    Q_PROPERTY(std::optional<QString> discoveryError READ discoveryError NOTIFY discoveryErrorChanged)
    Q_PROPERTY(QList<ProviderUsage> providerUsage READ providerUsage NOTIFY providerUsageChanged)
public:
    // One discovery pass of agents: the outside-terminal scan or the live Codex listing. May run its work
    // away from the main thread; completes on it.
    using AgentListing = std::function<QCoro::Task<Result<QList<HerdrAgent>>>()>;

    // The hub's neighbours, replaceable by tests. Empty members get the built-in ones.
    struct Services {
        AgentListing scanExternal;
        AgentListing listCodexLive;
        std::unique_ptr<ClaudePermissionServerInterface> claudePermissions;
        std::unique_ptr<CodexRequestControllerInterface> codexRequests;
        // The app's launch arguments as the background session reads them; empty: the process's own.
        QStringList launchArguments;
        // The Codex row of the usage windows, read from the app server; nothing when it cannot be read.
        ProviderUsageLoop::CodexUsage codexUsage;
        // Installs Claude Code's permission hook at launch; nothing while "settings.claudePermissionsOff" is on.
        std::function<void()> installClaudeHook;
    };

    // The merged agent lists. `all`: every agent once (local Herdr panes and live Codex conversations
    // merged with the panes that run them, the outside agents, then the agents of saved machines);
    // `primary`: what the panel, rail, notch and alerts show (`all` without the live conversations no
    // terminal runs); `loadedCodex`: those conversations.
    struct Inventory {
        QList<HerdrAgent> all;
        QList<HerdrAgent> primary;
        QList<HerdrAgent> loadedCodex;
        bool operator==(const Inventory&) const = default;
    };

    enum class Reconnect {
        keep,    // leave "herdrReconnect" as it is (quit, a new connection)
        forget,  // store "herdrReconnect" false (the user disconnected)
    };

    // Makes the hub: loads the drafts (not in fixture mode), reads "herdrSessionOverride" and
    // "herdrExecutable"; starts no task and runs no program.
    explicit HerdrClient(QObject* parent = nullptr);
    explicit HerdrClient(Services services, QObject* parent = nullptr);
    // Cancels every task of the hub; pending drafts are written.
    ~HerdrClient() override;

    // Runs `program` with `arguments` (no shell) to its end and returns everything it printed on standard
    // output and error. The child gets Skelbrune's environment less "HERDR_*", PATH = searchPath, and the
    // null device as input. Fails with the system's launch error, the size-limit sentence past 8,000,000
    // bytes, the reply's "error.message" or the generic sentence on a non-zero exit. At `timeout` seconds
    // the program is terminated, then its process group killed after a short grace, and reading stops.
    // Completes exactly once, on the caller's thread.
    static QCoro::Task<Result<QByteArray>> run(QString program, QStringList arguments, double timeout);

    // Conversation links: the preference key under which the user linked a conversation file to
    // `agent` ("transcriptLink.<id>" for outside agents, "transcriptLink.<id>.<terminalID>" for other
    // agents with a terminal id), else nothing.
    [[nodiscard]] static std::optional<QString> manualLinkKey(const HerdrAgent& agent);
    // The agent's own reference and kind, else the linked file with kind "path", else nothing.
    [[nodiscard]] static std::pair<std::optional<QString>, std::optional<QString>> linkedReference(const HerdrAgent& agent);
    // The conversation key of the linked reference.
    [[nodiscard]] static std::optional<QString> migrationReference(const HerdrAgent& agent);

    // ---- Lifecycle ----

    // At launch, after the windows exist. Fixture mode: nothing. Otherwise starts discovery, then, when
    // "herdrReconnect" is on, connects (through the background session when "herdrManagedServer" is on).
    void restoreConnection();
    // Ends the Herdr connection: its tasks, refresh stream, selection reads and published connection
    // state. Leaves the other sources, drafts, seen times, state history and the paths alone. Only
    // `forget` writes "herdrReconnect" (false).
    void disconnect(Reconnect reconnect);

    // ---- Inventory ----

    // Cached; rebuilt after any change of a source list or of `connected`/`inventoryComplete`.
    [[nodiscard]] Inventory inventory() const;
    // `agents` followed by `remoteAgents`: the agents reached through Herdr.
    [[nodiscard]] QList<HerdrAgent> managedAgents() const;
    // `connected`, or some saved machine connected.
    [[nodiscard]] bool hasManagedConnection() const;
    // False for no agent; a saved machine's agent: whether its machine is connected; others: `connected`.
    [[nodiscard]] bool agentConnected(const std::optional<HerdrAgent>& agent) const;
    // The row to select in place of `agent`: an outside Codex terminal opens its live conversation.
    [[nodiscard]] HerdrAgent openingAgent(const HerdrAgent& agent) const;
    // Drops the cached inventory (after storing a conversation link). Emits inventoryChanged.
    void invalidateInventory();

    // The source lists, written by the Herdr polling, discovery, saved-machine polling and agent actions.
    // Each replaces the list only when it differs and always drops the cached inventory.
    void setAgents(const QList<HerdrAgent>& agents);
    void setExternalAgents(const QList<HerdrAgent>& agents);
    void setCodexAgents(const QList<HerdrAgent>& agents);
    void setRemoteAgents(const QList<HerdrAgent>& agents);
    void setConnectedMachines(const QSet<QString>& machineIDs);

    // The outside-agent scan (replaceable; called by discovery and by migration).
    [[nodiscard]] const AgentListing& scanExternal() const { return m_scanExternal; }
    void setScanExternal(AgentListing scan);
    [[nodiscard]] const AgentListing& listCodexLive() const { return m_listCodexLive; }

    // ---- Status lights ----

    // The agent's light from its state, its last change and when the user last looked at it.
    [[nodiscard]] AgentLight light(const HerdrAgent& agent) const;
    // Records each agent's state and when the hub saw it begin (the distant past at first sight).
    void observeStates(const QList<HerdrAgent>& agents);
    // Ends, without a decision, requests older than 2 seconds whose agent is no longer "blocked".
    void reconcilePermissions();

    // ---- Herdr connection ----

    // The Herdr program: the set path when it is an executable file, else nothing; when no path is set,
    // the one found on the search path.
    [[nodiscard]] std::optional<QString> resolveExecutable() const;
    // Lets the user pick the Herdr program; the choice is saved by the next connect.
    void chooseExecutable();
    // Starts a new connection, replacing any earlier one; returns at once. A missing program or an
    // override starting with "-" leaves its sentence in `error` and starts nothing.
    void connect();
    // Makes sure a Herdr session runs (starting the app's own background session "skelbrune" when none
    // does), then connects; returns at once. Does nothing while a start of that session is under way;
    // a failure is left in `error`.
    void connectManaged();
    // The session to work in: "default", else "skelbrune", else the only running one, else the override
    // when it runs; starts the background session when that is the answer. Used by connectManaged and
    // by agent creation. Fails with one sentence (also when a start is already under way).
    [[nodiscard]] QCoro::Task<Result<QString>> ensureSession();
    // The setup panel's one-line connection status.
    [[nodiscard]] QString status() const;

    // ---- Selection ----

    // Makes the agent (or the row it opens as) the selected one; with `markSeen` records now as seen.
    void select(const HerdrAgent& agent, bool markSeen);
    // Re-applies the selection after an agent list changed; clears it when the agent is gone.
    void reconcileSelection();
    // Stops following the selected agent, leaving what is shown.
    void stopSelectedOutput();

    // ---- Discovery ----

    // Ends the local discovery wait: the next pass starts 12 ms after the current wait or pass.
    void wakeDiscovery();
    // What the local discovery watches now: Claude Code session paths and outside-agent process ids.
    [[nodiscard]] QStringList watchedPaths() const;
    [[nodiscard]] QList<int> watchedProcesses() const;

    // ---- Published values ----

    [[nodiscard]] DraftStore* draftStore() const { return m_draftStore; }
    [[nodiscard]] const QList<HerdrAgent>& agents() const { return m_agents; }
    [[nodiscard]] const QList<HerdrAgent>& externalAgents() const { return m_externalAgents; }
    [[nodiscard]] const QList<HerdrAgent>& codexAgents() const { return m_codexAgents; }
    [[nodiscard]] const QList<HerdrAgent>& remoteAgents() const { return m_remoteAgents; }
    [[nodiscard]] const QSet<QString>& connectedMachines() const { return m_connectedMachines; }
    [[nodiscard]] bool inventoryComplete() const { return m_inventoryComplete; }
    [[nodiscard]] bool connected() const { return m_connected; }
    [[nodiscard]] bool connecting() const { return m_connecting; }
    [[nodiscard]] bool active() const { return m_active; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const QString& sessionName() const { return m_sessionName; }
    void setSessionName(const QString& name);
    [[nodiscard]] int sessionCount() const { return m_sessionCount; }
    [[nodiscard]] const QString& executablePath() const { return m_executablePath; }
    void setExecutablePath(const QString& path);
    [[nodiscard]] const QHash<QString, QDateTime>& seenAt() const { return m_seenAt; }
    [[nodiscard]] const QDateTime& launchedAt() const { return m_launchedAt; }
    [[nodiscard]] const std::optional<QString>& selectedID() const { return m_selectedID; }
    [[nodiscard]] const QList<AgentTranscriptMessage>& transcript() const { return m_transcript; }
    [[nodiscard]] const std::optional<QString>& transcriptNotice() const { return m_transcriptNotice; }
    [[nodiscard]] const AgentSessionDetails& sessionDetails() const { return m_sessionDetails; }
    [[nodiscard]] const QString& visibleOutput() const { return m_visibleOutput; }
    [[nodiscard]] const QString& output() const { return m_output; }
    [[nodiscard]] bool hasLoadedOutput() const { return m_hasLoadedOutput; }
    [[nodiscard]] const std::optional<QString>& outputError() const { return m_outputError; }
    // A start of the background session is under way.
    [[nodiscard]] bool startingServer() const { return m_startingServer; }
    // Agent creation's and the integrations' state, shown by the views.
    [[nodiscard]] const std::optional<QString>& launchError() const { return m_launchError; }
    [[nodiscard]] bool creatingAgent() const { return m_creatingAgent; }
    [[nodiscard]] bool integrationBusy() const { return m_integrationBusy; }
    // Why the last live Codex listing failed; nothing after a success.
    [[nodiscard]] const std::optional<QString>& codexConnectionError() const { return m_codexConnectionError; }
    // Why the last local scan failed; nothing after a success.
    [[nodiscard]] const std::optional<QString>& discoveryError() const { return m_discoveryError; }
    // The providers' usage windows; empty until the usage loop's first pass.
    [[nodiscard]] const QList<ProviderUsage>& providerUsage() const { return m_providerUsage; }

    // Session name to the absolute socket path the last pass found for it.
    [[nodiscard]] const QHash<QString, QString>& socketPaths() const { return m_socketPaths; }
    // The Herdr API's protocol number, 0 until read.
    [[nodiscard]] int apiProtocol() const { return m_apiProtocol; }

    [[nodiscard]] ClaudePermissionServerInterface& claudePermissions() const { return *m_claudePermissions; }
    // The pending Claude Code requests of `agent`'s conversation, oldest first.
    [[nodiscard]] QList<ClaudePermissionRequest> permissionRequests(const HerdrAgent& agent) const;
    [[nodiscard]] CodexRequestControllerInterface& codexRequests() const { return *m_codexRequests; }

signals:
    // Any published value changed (the app model throttles on it).
    void changed();
    void agentsChanged();
    void externalAgentsChanged();
    void codexAgentsChanged();
    void remoteAgentsChanged();
    void connectedMachinesChanged();
    // The cached inventory was dropped; the next read rebuilds it.
    void inventoryChanged();
    void inventoryCompleteChanged();
    void connectedChanged();
    void connectingChanged();
    void activeChanged();
    void errorChanged();
    void sessionNameChanged();
    void sessionCountChanged();
    void executablePathChanged();
    void seenAtChanged();
    void selectedIDChanged();
    void transcriptChanged();
    void transcriptNoticeChanged();
    void sessionDetailsChanged();
    void visibleOutputChanged();
    void outputChanged();
    void hasLoadedOutputChanged();
    void outputErrorChanged();
    void startingServerChanged();
    void launchErrorChanged();
    void creatingAgentChanged();
    void integrationBusyChanged();
    void codexConnectionErrorChanged();
    void discoveryErrorChanged();
    void providerUsageChanged();

private:
    struct PassResult;
    enum class PassOutcome { published, stale };

    // Replaces `field` and emits `signal` and `changed` when `value` differs; true when it did.
    template <typename T>
    bool publish(T& field, const T& value, void (HerdrClient::*signal)())
    {
        if (field == value) {
            return false;
        }
        field = value;
        emit(this->*signal)();
        emit changed();
        return true;
    }

    // For the inventory's sources: the cache is dropped on every write, before any signal, so observers
    // read the new inventory; signals fire only when the value differs.
    template <typename T>
    void publishSource(T& field, const T& value, void (HerdrClient::*signal)())
    {
        const bool differs = !(field == value);
        field = value;
        m_inventoryCache.reset();
        if (differs) {
            emit(this->*signal)();
            emit inventoryChanged();
            emit changed();
        }
    }

    void setInventoryComplete(bool complete);
    void setConnected(bool connected);
    void setError(const std::optional<QString>& error);
    void clearSelectionContent();
    [[nodiscard]] Inventory buildInventory() const;
    [[nodiscard]] QList<HerdrAgent> mergeAgents() const;
    [[nodiscard]] bool isCurrent(const QUuid& generation) const { return m_generation == generation; }
    [[nodiscard]] static QString historyKey(const HerdrAgent& agent);

    // Hooks of the neighbouring parts of the hub.
    void startDiscovery();
    void startUsageUpdates();
    void startMachineDiscovery();
    void checkIntegrations();
    void updateEventStreams();
    void requestRefresh();

    // The selected agent's terminal text and conversation.
    void refreshHistory(const HerdrAgent& agent);
    void refreshSelectedOutput(const HerdrAgent& agent);
    void showHistory(const QString& key);
    void applyHistory(const QString& key, const Result<AgentTranscriptSnapshot>& snapshot);
    void showOutput(const HerdrAgent& agent, const QString& text);
    void showOutputError(const QString& description);
    [[nodiscard]] bool followsTerminal(const HerdrAgent& agent) const;
    static QCoro::Task<> historyLoop(QPointer<HerdrClient> hub, QString agentID, platform::TaskHandle task);
    static QCoro::Task<> paneLoop(QPointer<HerdrClient> hub, HerdrAgent agent, QUuid generation,
                                  platform::TaskHandle task);
    static QCoro::Task<> loadHistory(QPointer<HerdrClient> hub, HerdrAgent agent, QString key,
                                     std::optional<QString> reference, std::optional<QString> kind, QUuid ticket,
                                     QUuid generation, platform::TaskHandle task);

    // Session-socket event streams and the debounced refresh.
    static QCoro::Task<> eventStream(QPointer<HerdrClient> hub, QString session, QString path, int protocol,
                                     QStringList panes, QUuid generation, platform::TaskHandle task);
    static QCoro::Task<> refreshSoon(QPointer<HerdrClient> hub, platform::TaskHandle task);

    // The background session.
    static QCoro::Task<Result<QString>> chooseSession(QPointer<HerdrClient> hub);
    static QCoro::Task<Result<QString>> startServer(QPointer<HerdrClient> hub, QString program);
    static QCoro::Task<> connectWithSession(QPointer<HerdrClient> hub);
    void setStartingServer(bool starting);

    // The connection's tasks; each holds the hub weakly and ends once its generation is stale.
    static QCoro::Task<> heartbeatLoop(QPointer<HerdrClient> hub, platform::TaskHandle task);
    static QCoro::Task<> pollingLoop(QPointer<HerdrClient> hub, QString program, QUuid generation,
                                     std::shared_ptr<RefreshStream> stream, QString sessionOverride,
                                     platform::TaskHandle task);
    static QCoro::Task<PassOutcome> pass(QPointer<HerdrClient> hub, QString program, QUuid generation,
                                         QString sessionOverride, platform::TaskHandle task);
    void publishPass(const PassResult& result);
    void publishSessionListFailure(const QString& description);
    void failAPICheck(const QString& description);

    // Discovery of the agents that no Herdr connection reports; each loop holds the hub weakly.
    static QCoro::Task<> codexDiscoveryLoop(QPointer<HerdrClient> hub, platform::TaskHandle task);
    static QCoro::Task<> localDiscoveryLoop(QPointer<HerdrClient> hub, platform::TaskHandle task);
    void publishCodexListing(const Result<QList<HerdrAgent>>& listing);
    void publishScan(const Result<QList<HerdrAgent>>& scan);
    void watchAgents(const QList<HerdrAgent>& agents);
    void watchFile(const QString& path);
    [[nodiscard]] static QString claudeSessions();

    DraftStore* m_draftStore = nullptr;
    QList<HerdrAgent> m_remoteAgents;
    QSet<QString> m_connectedMachines;
    QHash<QString, QDateTime> m_seenAt;
    QDateTime m_launchedAt;
    QHash<QString, std::pair<QString, QDateTime>> m_stateChanges;
    std::unique_ptr<CodexRequestControllerInterface> m_codexRequests;
    std::unique_ptr<ClaudePermissionServerInterface> m_claudePermissions;
    QList<HerdrAgent> m_codexAgents;
    AgentListing m_listCodexLive;
    QList<HerdrAgent> m_externalAgents;
    AgentListing m_scanExternal;
    bool m_inventoryComplete = false;
    mutable std::optional<Inventory> m_inventoryCache;
    QList<HerdrAgent> m_agents;
    bool m_connected = false;
    bool m_connecting = false;
    std::optional<QString> m_error;
    AgentSessionDetails m_sessionDetails;
    QList<AgentTranscriptMessage> m_transcript;
    std::optional<QString> m_transcriptNotice;
    QString m_visibleOutput;
    QString m_output;
    bool m_hasLoadedOutput = false;
    std::optional<QString> m_outputError;
    std::optional<QString> m_selectedID;
    QString m_sessionName;
    int m_sessionCount = 0;
    bool m_active = false;
    QString m_executablePath;
    std::optional<platform::TaskHandle> m_polling;
    std::optional<platform::TaskHandle> m_outputTask;
    QHash<QString, platform::TaskHandle> m_eventTasks;
    QHash<QString, QString> m_eventKeys;
    QHash<QString, QString> m_socketPaths;
    std::shared_ptr<RefreshStream> m_refreshContinuation;
    std::optional<platform::TaskHandle> m_heartbeat;
    std::optional<platform::TaskHandle> m_eventDebounce;
    int m_apiProtocol = 0;
    bool m_startingServer = false;
    std::unique_ptr<platform::BackgroundProcess> m_serverProcess;
    QUuid m_generation;
    std::optional<QString> m_launchError;
    bool m_creatingAgent = false;
    bool m_integrationBusy = false;
    QStringList m_launchArguments;
    std::optional<platform::TaskHandle> m_historyTask;
    QUuid m_historyTicket;
    std::optional<QString> m_displayedHistoryKey;
    std::optional<QString> m_historyInFlight;
    QHash<QString, QString> m_outputCache;
    QHash<QString, AgentTranscriptSnapshot> m_historyCache;
    std::optional<QString> m_codexConnectionError;
    std::optional<platform::TaskHandle> m_codexDiscoveryTask;
    std::optional<QString> m_discoveryError;
    std::optional<platform::TaskHandle> m_discoveryTask;
    std::optional<platform::TaskHandle> m_discoveryWake;
    bool m_rescanPending = false;
    std::map<int, std::unique_ptr<platform::ProcessExitWatcher>> m_exitSources;
    std::map<QString, std::unique_ptr<platform::FileWatcher>> m_fileSources;
    QList<ProviderUsage> m_providerUsage;
    ProviderUsageLoop::CodexUsage m_codexUsage;
    ProviderUsageLoop* m_usageTask = nullptr;
    std::function<void()> m_installClaudeHook;
};
