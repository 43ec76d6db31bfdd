#include "hub/HerdrClient.h"

#include "bridges/ClaudePermissionServer.h"
#include "bridges/ClaudePermissions.h"
#include "hub/SkelbrunePreferences.h"
#include "local_agents/ExternalAgents.h"
#include "platform/Clock.h"

#include <QCoreApplication>

namespace {

const QString codexProvider = QStringLiteral("codex");
const QString codexLiveSession = QStringLiteral("codex-live");

// Stand-ins until the bridges are wired: no worker, nothing listed.
class IdleCodexRequests final : public CodexRequestControllerInterface {
public:
    void start(const QString&) override {}
    void stop() override {}
    void watch(const QSet<QString>&) override {}
};

QCoro::Task<Result<QList<HerdrAgent>>> listNothing() { co_return QList<HerdrAgent>{}; }

} // namespace

HerdrClient::HerdrClient(QObject* parent) : HerdrClient(Services{}, parent) {}

HerdrClient::HerdrClient(Services services, QObject* parent) : QObject(parent)
{
    auto& preferences = SkelbrunePreferences::shared();
    m_draftStore = new DraftStore(
        SkelbrunePreferences::isFixture() ? DraftStore::Persistence::memoryOnly : DraftStore::Persistence::saved, this);
    m_sessionName = preferences.stringValue(QStringLiteral("herdrSessionOverride"));
    m_executablePath = preferences.stringValue(QStringLiteral("herdrExecutable"));
    m_launchedAt = platform::now();
    m_generation = QUuid::createUuid();
    m_historyTicket = QUuid::createUuid();
    m_codexRequests = services.codexRequests ? std::move(services.codexRequests) : std::make_unique<IdleCodexRequests>();
    m_claudePermissions =
        services.claudePermissions ? std::move(services.claudePermissions) : std::make_unique<ClaudePermissionServer>();
    m_scanExternal = services.scanExternal ? std::move(services.scanExternal) : AgentListing(listNothing);
    m_listCodexLive = services.listCodexLive ? std::move(services.listCodexLive) : AgentListing(listNothing);
    m_launchArguments = services.launchArguments;
    if (m_launchArguments.isEmpty() && QCoreApplication::instance()) {
        m_launchArguments = QCoreApplication::arguments();
    }
    m_codexUsage = std::move(services.codexUsage);
    m_installClaudeHook =
        services.installClaudeHook ? std::move(services.installClaudeHook) : ClaudePermissions::installAtLaunch;

    // A draft typed just before quitting must not wait for a timer that will never fire.
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_draftStore, &DraftStore::flush);
    }
}

HerdrClient::~HerdrClient()
{
    m_draftStore->flush();
    for (const auto& task : std::as_const(m_eventTasks)) {
        task.cancel();
    }
    platform::cancelAndClear(m_heartbeat);
    if (m_refreshContinuation) {
        m_refreshContinuation->finish();
    }
    platform::cancelAndClear(m_eventDebounce);
    platform::cancelAndClear(m_polling);
    platform::cancelAndClear(m_outputTask);
    platform::cancelAndClear(m_historyTask);
    platform::cancelAndClear(m_codexDiscoveryTask);
    platform::cancelAndClear(m_discoveryTask);
    platform::cancelAndClear(m_discoveryWake);
}

// ---- Lifecycle ----

void HerdrClient::restoreConnection()
{
    if (SkelbrunePreferences::isFixture()) {
        return;
    }
    startDiscovery();
    auto& preferences = SkelbrunePreferences::shared();
    if (!preferences.boolValue(QStringLiteral("herdrReconnect"))) {
        return;
    }
    if (preferences.boolValue(QStringLiteral("herdrManagedServer"))) {
        connectManaged();
    } else {
        connect();
    }
}

void HerdrClient::disconnect(Reconnect reconnect)
{
    platform::cancelAndClear(m_outputTask);
    for (const auto& task : std::as_const(m_eventTasks)) {
        task.cancel();
    }
    m_eventTasks.clear();
    m_eventKeys.clear();
    m_socketPaths.clear();
    platform::cancelAndClear(m_heartbeat);
    if (m_refreshContinuation) {
        m_refreshContinuation->finish();
        m_refreshContinuation.reset();
    }
    platform::cancelAndClear(m_eventDebounce);
    if (reconnect == Reconnect::forget) {
        SkelbrunePreferences::shared().setValue(QStringLiteral("herdrReconnect"), false);
    }
    if (m_historyTask) {
        m_historyTask->cancel();  // the field keeps the cancelled task
    }
    m_historyTicket = QUuid::createUuid();
    m_historyInFlight.reset();
    m_historyCache.clear();
    m_outputCache.clear();

    publish(m_active, false, &HerdrClient::activeChanged);
    publish(m_sessionCount, 0, &HerdrClient::sessionCountChanged);
    setInventoryComplete(false);
    m_generation = QUuid::createUuid();
    platform::cancelAndClear(m_polling);

    setConnected(false);
    publish(m_connecting, false, &HerdrClient::connectingChanged);
    setError(std::nullopt);
    publish(m_sessionDetails, AgentSessionDetails{}, &HerdrClient::sessionDetailsChanged);
    publish(m_transcript, QList<AgentTranscriptMessage>{}, &HerdrClient::transcriptChanged);
    publish(m_transcriptNotice, std::optional<QString>{}, &HerdrClient::transcriptNoticeChanged);
    setAgents({});
    publish(m_selectedID, std::optional<QString>{}, &HerdrClient::selectedIDChanged);
    publish(m_output, QString(), &HerdrClient::outputChanged);
    publish(m_hasLoadedOutput, false, &HerdrClient::hasLoadedOutputChanged);
    publish(m_outputError, std::optional<QString>{}, &HerdrClient::outputErrorChanged);
}

// ---- Inventory ----

HerdrClient::Inventory HerdrClient::inventory() const
{
    if (!m_inventoryCache) {
        m_inventoryCache = buildInventory();
    }
    return *m_inventoryCache;
}

HerdrClient::Inventory HerdrClient::buildInventory() const
{
    Inventory inventory;
    inventory.all = mergeAgents();

    QSet<QString> terminalConversations;
    for (const auto* list : {&m_agents, &m_externalAgents}) {
        for (const HerdrAgent& agent : *list) {
            if (agent.provider != codexProvider) {
                continue;
            }
            if (const auto key = migrationReference(agent)) {
                terminalConversations.insert(*key);
            }
        }
    }
    for (const HerdrAgent& agent : std::as_const(inventory.all)) {
        const bool loadedOnly =
            !agent.machine && agent.session == codexLiveSession && !terminalConversations.contains(agent.paneID);
        (loadedOnly ? inventory.loadedCodex : inventory.primary).append(agent);
    }
    return inventory;
}

QList<HerdrAgent> HerdrClient::mergeAgents() const
{
    QHash<QString, QString> references;
    for (const auto* list : {&m_agents, &m_externalAgents}) {
        for (const HerdrAgent& agent : *list) {
            const auto reference = linkedReference(agent).first;
            const QString id = agent.id();
            if (reference && !references.contains(id)) {
                references.insert(id, *reference);
            }
        }
    }

    QSet<QString> liveIDs;
    for (const HerdrAgent& live : m_codexAgents) {
        liveIDs.insert(live.paneID);
    }

    // Conversation keys of the local Codex panes, worked out once.
    QList<std::pair<HerdrAgent, std::optional<QString>>> codexPanes;
    QList<HerdrAgent> managed;
    for (const HerdrAgent& agent : m_agents) {
        if (agent.provider != codexProvider) {
            managed.append(agent);
            continue;
        }
        const auto key = migrationReference(agent);
        codexPanes.append({agent, key});
        if (!key || !liveIDs.contains(*key)) {
            managed.append(agent);
        }
    }

    auto& preferences = SkelbrunePreferences::shared();
    for (const HerdrAgent& live : m_codexAgents) {
        const auto twin = std::find_if(codexPanes.cbegin(), codexPanes.cend(),
                                       [&](const auto& pane) { return pane.second == live.paneID; });
        if (twin == codexPanes.cend()) {
            managed.append(live);
            continue;
        }
        const QString titleKey = QStringLiteral("agentTitle.") + twin->first.id();
        const QVariant userTitle = preferences.value(titleKey);
        managed.append(HerdrAgent{
            .machine = std::nullopt,
            .externalProcess = std::nullopt,
            .acceptsDirectInput = live.acceptsDirectInput,
            .herdrOwned = false,
            .paneID = live.paneID,
            .session = live.session,
            .transcriptReference = live.transcriptReference,
            .transcriptKind = live.transcriptKind,
            .terminalID = std::nullopt,
            .title = userTitle.typeId() == QMetaType::QString ? userTitle.toString() : twin->first.title,
            .provider = live.provider,
            .state = live.state,
            .context = live.context,
            .since = std::nullopt,
        });
    }

    QList<HerdrAgent> all = ExternalAgents::merge(managed, m_externalAgents, references);
    all.append(m_remoteAgents);
    return all;
}

QList<HerdrAgent> HerdrClient::managedAgents() const { return m_agents + m_remoteAgents; }

bool HerdrClient::hasManagedConnection() const { return m_connected || !m_connectedMachines.isEmpty(); }

bool HerdrClient::agentConnected(const std::optional<HerdrAgent>& agent) const
{
    if (!agent) {
        return false;
    }
    if (agent->machine) {
        return m_connectedMachines.contains(agent->machine->id);
    }
    return m_connected;
}

HerdrAgent HerdrClient::openingAgent(const HerdrAgent& agent) const
{
    if (!agent.isExternal() || agent.herdrOwned || agent.provider != codexProvider) {
        return agent;
    }
    const auto key = migrationReference(agent);
    if (!key) {
        if (m_codexAgents.size() == 1 && m_codexAgents.first().acceptsDirectInput) {
            return m_codexAgents.first();
        }
        return agent;
    }
    for (const HerdrAgent& live : m_codexAgents) {
        if (live.paneID == *key) {
            return live;
        }
    }
    return agent;
}

void HerdrClient::invalidateInventory()
{
    m_inventoryCache.reset();
    emit inventoryChanged();
    emit changed();
}

void HerdrClient::setAgents(const QList<HerdrAgent>& agents)
{
    publishSource(m_agents, agents, &HerdrClient::agentsChanged);
}

void HerdrClient::setExternalAgents(const QList<HerdrAgent>& agents)
{
    publishSource(m_externalAgents, agents, &HerdrClient::externalAgentsChanged);
}

void HerdrClient::setCodexAgents(const QList<HerdrAgent>& agents)
{
    publishSource(m_codexAgents, agents, &HerdrClient::codexAgentsChanged);
}

void HerdrClient::setRemoteAgents(const QList<HerdrAgent>& agents)
{
    publishSource(m_remoteAgents, agents, &HerdrClient::remoteAgentsChanged);
}

void HerdrClient::setConnectedMachines(const QSet<QString>& machineIDs)
{
    publish(m_connectedMachines, machineIDs, &HerdrClient::connectedMachinesChanged);
}

void HerdrClient::setInventoryComplete(bool complete)
{
    publishSource(m_inventoryComplete, complete, &HerdrClient::inventoryCompleteChanged);
}

void HerdrClient::setConnected(bool connected)
{
    publishSource(m_connected, connected, &HerdrClient::connectedChanged);
}

void HerdrClient::setError(const std::optional<QString>& error) { publish(m_error, error, &HerdrClient::errorChanged); }

void HerdrClient::setScanExternal(AgentListing scan) { m_scanExternal = scan ? std::move(scan) : AgentListing(listNothing); }

void HerdrClient::setSessionName(const QString& name) { publish(m_sessionName, name, &HerdrClient::sessionNameChanged); }

void HerdrClient::setExecutablePath(const QString& path)
{
    publish(m_executablePath, path, &HerdrClient::executablePathChanged);
}

QString HerdrClient::historyKey(const HerdrAgent& agent)
{
    const auto [reference, kind] = linkedReference(agent);
    return QStringList{agent.id(), agent.terminalID.value_or(QString()), kind.value_or(QString()),
                       reference.value_or(QString())}
        .join(QChar(0x1F));
}
