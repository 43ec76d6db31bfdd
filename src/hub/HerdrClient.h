#pragma once

#include "actions/AgentCreation.h"
#include "actions/IntegrationSetup.h"
#include "actions/SavedMachines.h"
#include "bridges/ClaudePermissionServerInterface.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "hub/DraftStore.h"
#include "model/AgentCommand.h"
#include "model/AgentLight.h"
#include "model/AgentSessionDetails.h"
#include "model/AgentTranscriptMessage.h"
#include "model/HerdrAgent.h"
#include "model/ProviderUsage.h"
#include "model/SshSystem.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Result.h"
#include "services/EventSink.h"
#include "terminal_session/TerminalSession.h"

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
#include <memory>
#include <optional>
#include <utility>

class AgentInventory;
class AgentSelection;
class EventStreams;
class HerdrConnection;
class LightTracker;
class LocalDiscovery;
class AgentSends;
class AgentActions;
class CardReading;

// The hub: the one object that knows every agent. It gathers the Herdr panes of this machine, the live
// Codex conversations, the agents in outside terminals and those of saved machines into one merged
// inventory with status lights, keeps the drafts and runs the Herdr connection. Main thread only; every
// published value is replaced only when it differs, then its signal and `changed` fire.
//
// The hub is a face: each concern's state lives in one internal collaborator (src/hub), which owns its
// fields and publishes through the hub's signals. A new subsystem attaches as one more collaborator.
class HerdrClient final : public QObject {
    Q_OBJECT
    Q_PROPERTY(DraftStore* draftStore READ draftStore CONSTANT)
    Q_PROPERTY(QList<HerdrAgent> agents READ agents NOTIFY agentsChanged)
    Q_PROPERTY(QList<HerdrAgent> externalAgents READ externalAgents NOTIFY externalAgentsChanged)
    Q_PROPERTY(QList<HerdrAgent> codexAgents READ codexAgents NOTIFY codexAgentsChanged)
    Q_PROPERTY(QList<HerdrAgent> remoteAgents READ remoteAgents NOTIFY remoteAgentsChanged)
    Q_PROPERTY(QSet<QString> connectedMachines READ connectedMachines NOTIFY connectedMachinesChanged)
    Q_PROPERTY(bool inventoryComplete READ inventoryComplete NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString sessionName READ sessionName WRITE setSessionName NOTIFY sessionNameChanged)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY sessionCountChanged)
    Q_PROPERTY(QString executablePath READ executablePath WRITE setExecutablePath NOTIFY executablePathChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QHash<QString, QDateTime> seenAt READ seenAt NOTIFY changed)
    Q_PROPERTY(std::optional<QString> selectedID READ selectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(QList<AgentTranscriptMessage> transcript READ transcript NOTIFY changed)
    Q_PROPERTY(std::optional<QString> transcriptNotice READ transcriptNotice NOTIFY changed)
    Q_PROPERTY(AgentSessionDetails sessionDetails READ sessionDetails NOTIFY changed)
    Q_PROPERTY(QString visibleOutput READ visibleOutput NOTIFY changed)
    Q_PROPERTY(QString output READ output NOTIFY changed)
    Q_PROPERTY(bool hasLoadedOutput READ hasLoadedOutput NOTIFY changed)
    Q_PROPERTY(std::optional<QString> outputError READ outputError NOTIFY changed)
    Q_PROPERTY(bool startingServer READ startingServer NOTIFY startingServerChanged)
    Q_PROPERTY(std::optional<QString> launchError READ launchError NOTIFY launchErrorChanged)
    Q_PROPERTY(bool creatingAgent READ creatingAgent NOTIFY creatingAgentChanged)
    Q_PROPERTY(bool integrationBusy READ integrationBusy NOTIFY integrationBusyChanged)
    Q_PROPERTY(std::optional<QString> codexConnectionError READ codexConnectionError NOTIFY codexConnectionErrorChanged)
    Q_PROPERTY(std::optional<QString> discoveryError READ discoveryError NOTIFY discoveryErrorChanged)
    Q_PROPERTY(QList<ProviderUsage> providerUsage READ providerUsage NOTIFY providerUsageChanged)
    Q_PROPERTY(QSet<QString> sendingIDs READ sendingIDs NOTIFY sendingIDsChanged)
    Q_PROPERTY(QHash<QString, QString> sendStatus READ sendStatus NOTIFY sendStatusChanged)
    Q_PROPERTY(QSet<QString> stopping READ stopping NOTIFY changed)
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
        std::function<QCoro::Task<std::optional<ProviderUsage>>()> codexUsage;
        // Installs Claude Code's permission hook at launch; nothing while "settings.claudePermissionsOff" is on.
        std::function<void()> installClaudeHook;
        // Where the engine records product events (the app's analytics); must outlive the hub. None:
        // nothing is recorded.
        EventSink* events = nullptr;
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

    // The first executable file named `name` on PATH, else in the usual install folders (~/.local/bin,
    // ~/.cargo/bin, /opt/homebrew/bin, /usr/local/bin, /usr/bin); nothing when there is none.
    [[nodiscard]] static std::optional<QString> findProgram(const QString& name);
    // Conversation links: the preference key under which the user linked a conversation file to
    // `agent` ("transcriptLink.<id>" for outside agents, "transcriptLink.<id>.<terminalID>" for other
    // agents with a terminal id), else nothing.
    [[nodiscard]] static std::optional<QString> manualLinkKey(const HerdrAgent& agent);
    // The agent's own reference and kind, else the linked conversation: a live Codex conversation's id with
    // kind "id", a file with kind "path"; else nothing.
    [[nodiscard]] static std::pair<std::optional<QString>, std::optional<QString>> linkedReference(const HerdrAgent& agent);
    // The conversation key of the linked reference.
    [[nodiscard]] static std::optional<QString> migrationReference(const HerdrAgent& agent);
    // A reading of conversation files for a command card ("/resume", "/context"), which owns it. Main thread.
    [[nodiscard]] std::unique_ptr<CardReading> cardReading() const;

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
    // Whether the source that lists agents like `agent` answered its latest listing, so that an agent it no
    // longer lists has ended: the local scan (an outside agent), the Codex server (a live conversation), the
    // agent's saved machine, else Herdr, connected with every session read.
    [[nodiscard]] bool listingAnswers(const HerdrAgent& agent) const;
    // The row to select in place of `agent`: an outside Codex terminal opens its live conversation.
    [[nodiscard]] HerdrAgent openingAgent(const HerdrAgent& agent) const;
    // Drops the cached inventory (after storing a conversation link). Emits inventoryChanged.
    void invalidateInventory();
    // Stores `title` (trimmed) as the name `agent` is shown under in Skelbrune, or removes the stored one
    // for a blank title, then hands out the rows again (merged rows carry their twin's title).
    void renameAgent(const HerdrAgent& agent, const QString& title);

    // ---- Status lights ----

    // The agent's light from its state, its last change, when the user last looked at it and, for an
    // outside agent, when its conversation last changed (as read when it was listed). Reads no file.
    [[nodiscard]] AgentLight light(const HerdrAgent& agent) const;
    // Whether an outside agent's conversation file changed within the last 10 seconds, by the date the
    // lights last read (no file is read here).
    [[nodiscard]] bool conversationRecentlyActive(const HerdrAgent& agent) const;
    // Records each agent's state and when the hub saw it begin (the distant past at first sight). The hub
    // also does it itself on every change of its lists, before it announces the change.
    void observeStates(const QList<HerdrAgent>& agents);
    // Ends, without a decision, requests older than 2 seconds whose agent is no longer "blocked" (nor suspended).
    void reconcilePermissions();

    // ---- Herdr connection ----

    // The Herdr program: the set path when it is an executable file, else nothing; when no path is set,
    // the one found on the search path.
    [[nodiscard]] std::optional<QString> resolveExecutable() const;
    // The Herdr program the user picked (the view that offers the choice opens the dialog); saved by the
    // next connect. An empty path changes nothing.
    void chooseExecutable(const QString& path);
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
    // Lists the live Codex conversations now (after one was resumed) and, when that succeeds, makes them
    // the Codex rows, handed out again even when unchanged, and watches their requests. The rows, or the
    // listing's failure, which changes nothing.
    [[nodiscard]] QCoro::Task<Result<QList<HerdrAgent>>> relistCodexLive();

    // ---- Agent actions ----

    // Starts `provider` in a new Herdr workspace on this computer or on `machine`, resuming `resumeID`
    // when given; the new row as Herdr lists it. Completes once; fails with one sentence.
    [[nodiscard]] QCoro::Task<Result<HerdrAgent>> createAgent(QString provider, QString project, QString title,
                                                              std::optional<QString> resumeID = std::nullopt,
                                                              std::optional<HerdrMachine> machine = std::nullopt,
                                                              std::optional<QString> remoteProjectPath = std::nullopt);
    // Lets the user link the selected agent to its conversation file; completes once the choice is handled.
    QCoro::Task<> chooseConversation();
    // The user chose `live` as the conversation of the outside Codex terminal `terminal`: kept as that run's
    // link, so the terminal's row is the conversation's and follows its state; then `live` is selected.
    // For any other pair, only selects `live`.
    void chooseCodexConversation(const HerdrAgent& terminal, const HerdrAgent& live);
    // The outside Codex terminal whose run is linked to `agent`: the terminal itself when it is one with a
    // live conversation chosen, or, for a live conversation, the terminal that chose it; else nothing.
    [[nodiscard]] std::optional<HerdrAgent> codexTerminalOf(const HerdrAgent& agent) const;
    // The outside Codex terminal `agent` has a live conversation chosen that the app server no longer has
    // loaded (it restarted, say), once a listing has said so: the window shows that conversation while a
    // reply goes to whatever the terminal shows now.
    [[nodiscard]] bool chosenConversationGone(const HerdrAgent& agent) const;
    // Live Codex conversations whose queue Codex holds: it keeps messages while the conversation is idle
    // (after an interrupted turn) until the queue is started again. Read at each listing for the
    // conversations a message was queued into (`watchCodexQueue`), until their queue is empty.
    [[nodiscard]] const QSet<QString>& heldQueues() const;
    void watchCodexQueue(const QString& conversation);
    // Starts the held queue of the live conversation `live` with its first message, as the Codex controls'
    // "Start now" does; a failure becomes its status line. Nothing while another action on it runs.
    void startHeldQueue(const HerdrAgent& live);
    // Resumes an outside agent's conversation in a new Herdr pane once its process has ended.
    [[nodiscard]] QCoro::Task<Result<HerdrAgent>> migrate(HerdrAgent agent, QString conversationID, QString project);
    // The agent actions' state and seams (the ssh program, the file chooser).
    [[nodiscard]] AgentCreation* agentCreation() const { return m_agentCreation; }
    // Copies local file `source` to `destination` on the saved machine `agent` runs on, once Herdr confirms
    // that machine is unchanged; scp runs with `system`'s programs. Completes once; fails with one sentence.
    [[nodiscard]] QCoro::Task<Status> uploadFile(HerdrAgent agent, QString source, QString destination,
                                                 SshSystem system = {});
    // The slash commands offered for agent program `provider` in folder `project` (built-in, then found on
    // disk). Reads the disk only when the cache has none fresh, on the caller's thread.
    [[nodiscard]] static QList<AgentCommand> slashCommands(const QString& provider, const QString& project);
    // ---- Agent actions in flight ----

    // The keys with an action in flight and the last status line per key, kept by `sends()`.
    [[nodiscard]] AgentSends& sends() const { return *m_sends; }
    [[nodiscard]] const QSet<QString>& sendingIDs() const;
    [[nodiscard]] const QHash<QString, QString>& sendStatus() const;
    // Replies typed into an outside agent's terminal; see AgentSends. Return at once.
    void sendExternal(const QString& text, const HerdrAgent& agent, const QString& conversation);
    void sendExternalPrompt(const HerdrAgent& agent);
    // Prompts, terminal input, closing and stopping; see AgentActions. Each returns at once and reports
    // through `sendStatus` (and `stopping` for stops).
    [[nodiscard]] AgentActions& actions() const { return *m_actions; }
    void sendPrompt();
    [[nodiscard]] std::optional<HerdrAgent> codexTerminal(const HerdrAgent& live) const;
    void sendTerminalKey(const QString& key);
    void sendTerminalText(const QString& text);
    void closeSelectedAgent();
    void stop(const HerdrAgent& agent);
    [[nodiscard]] const QSet<QString>& stopping() const;
    // Asks the Herdr connection for a pass soon; requests made meanwhile join it.
    void requestRefresh();

    // ---- Live terminal ----

    // A live terminal session for `agent` as it is now, not yet started; the caller owns it. It ends
    // its work by itself once the hub is gone.
    [[nodiscard]] std::unique_ptr<TerminalSession> terminalSession(const HerdrAgent& agent,
                                                                   TerminalSessionSettings settings = {});

    // ---- Published values ----

    [[nodiscard]] DraftStore* draftStore() const { return m_draftStore; }
    // The saved machines, their errors and the polling that fills `remoteAgents` and `connectedMachines`.
    [[nodiscard]] SavedMachines* savedMachines() const { return m_savedMachines; }
    // Herdr's integration status, its check and install.
    [[nodiscard]] IntegrationSetup* integrationSetup() const { return m_integrationSetup; }
    [[nodiscard]] const QList<HerdrAgent>& agents() const;
    [[nodiscard]] const QList<HerdrAgent>& externalAgents() const;
    [[nodiscard]] const QList<HerdrAgent>& codexAgents() const;
    [[nodiscard]] const QList<HerdrAgent>& remoteAgents() const;
    [[nodiscard]] const QSet<QString>& connectedMachines() const;
    [[nodiscard]] bool inventoryComplete() const;
    [[nodiscard]] bool connected() const;
    [[nodiscard]] bool connecting() const;
    [[nodiscard]] bool active() const;
    [[nodiscard]] const std::optional<QString>& error() const;
    [[nodiscard]] const QString& sessionName() const;
    void setSessionName(const QString& name);
    [[nodiscard]] int sessionCount() const;
    [[nodiscard]] const QString& executablePath() const;
    void setExecutablePath(const QString& path);
    [[nodiscard]] const QHash<QString, QDateTime>& seenAt() const;
    [[nodiscard]] const QDateTime& launchedAt() const;
    [[nodiscard]] const std::optional<QString>& selectedID() const;
    [[nodiscard]] const QList<AgentTranscriptMessage>& transcript() const;
    [[nodiscard]] const std::optional<QString>& transcriptNotice() const;
    // Shows `notice` in place of the conversation (a link that failed).
    void setTranscriptNotice(const std::optional<QString>& notice);
    // Reads the conversation of `agent` again, for the selected agent's view (after a new link).
    void refreshHistory(const HerdrAgent& agent);
    [[nodiscard]] const AgentSessionDetails& sessionDetails() const;
    [[nodiscard]] const QString& visibleOutput() const;
    [[nodiscard]] const QString& output() const;
    [[nodiscard]] bool hasLoadedOutput() const;
    [[nodiscard]] const std::optional<QString>& outputError() const;
    // A start of the background session is under way.
    [[nodiscard]] bool startingServer() const;
    // Agent creation's and the integrations' state, shown by the views.
    [[nodiscard]] const std::optional<QString>& launchError() const;
    [[nodiscard]] bool creatingAgent() const;
    [[nodiscard]] bool integrationBusy() const;
    // Why the last live Codex listing failed; nothing after a success.
    [[nodiscard]] const std::optional<QString>& codexConnectionError() const;
    // Why the last local scan failed; nothing after a success.
    [[nodiscard]] const std::optional<QString>& discoveryError() const;
    // The providers' usage windows; empty until the usage loop's first pass.
    [[nodiscard]] const QList<ProviderUsage>& providerUsage() const;

    // Session name to the absolute socket path the last pass found for it.
    [[nodiscard]] const QHash<QString, QString>& socketPaths() const;
    // The Herdr API's protocol number, 0 until read.
    [[nodiscard]] int apiProtocol() const;

    [[nodiscard]] ClaudePermissionServerInterface& claudePermissions() const;
    // The pending Claude Code requests of `agent`'s conversation, oldest first.
    [[nodiscard]] QList<ClaudePermissionRequest> permissionRequests(const HerdrAgent& agent) const;
    [[nodiscard]] CodexRequestControllerInterface& codexRequests() const;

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
    void connectedChanged();
    void connectingChanged();
    void activeChanged();
    void errorChanged();
    void sessionNameChanged();
    void sessionCountChanged();
    void executablePathChanged();
    void selectedIDChanged();
    void startingServerChanged();
    void launchErrorChanged();
    void creatingAgentChanged();
    void integrationBusyChanged();
    void codexConnectionErrorChanged();
    void discoveryErrorChanged();
    void providerUsageChanged();
    void sendingIDsChanged();
    void sendStatusChanged();

private:
    // The collaborators reach one another through the hub; each writes only its own fields.
    friend class AgentActions;
    friend class AgentCreation;
    friend class AgentInventory;
    friend class AgentSelection;
    friend class EventStreams;
    friend class HerdrConnection;
    friend class HubTask;
    friend class LightTracker;
    friend class LocalDiscovery;
    friend class SavedMachines;
    // The tests' seam onto the source lists (tests/support/HubSources.h).
    friend struct HubSources;

    // The source lists, written by the Herdr polling, discovery, saved-machine polling and agent actions.
    // Each replaces the list only when it differs and always drops the cached inventory.
    void setAgents(const QList<HerdrAgent>& agents);
    void setExternalAgents(const QList<HerdrAgent>& agents);
    void setCodexAgents(const QList<HerdrAgent>& agents);
    void setRemoteAgents(const QList<HerdrAgent>& agents);
    void setConnectedMachines(const QSet<QString>& machineIDs);

    // The outside-agent scan (replaceable; called by discovery and by migration).
    [[nodiscard]] const AgentListing& scanExternal() const;
    void setScanExternal(AgentListing scan);

    DraftStore* m_draftStore = nullptr;
    SavedMachines* m_savedMachines = nullptr;
    IntegrationSetup* m_integrationSetup = nullptr;
    std::unique_ptr<AgentInventory> m_inventory;
    std::unique_ptr<LightTracker> m_lights;
    std::unique_ptr<HerdrConnection> m_connection;
    std::unique_ptr<EventStreams> m_streams;
    std::unique_ptr<AgentSelection> m_selection;
    std::unique_ptr<LocalDiscovery> m_discovery;
    AgentCreation* m_agentCreation = nullptr;
    AgentSends* m_sends = nullptr;
    AgentActions* m_actions = nullptr;
};
