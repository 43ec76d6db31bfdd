/*
 * Wires the hub's collaborators together and passes each public call on to the one that owns the
 * state. The constructor builds them in dependency order and joins their signals to the hub's own;
 * the destructor stops their tasks before it frees them. Agent lists go from the polling and
 * discovery code through the private setters into the inventory, and are read back through the
 * getters. Little is decided here: how to start and end a connection, whether a source's listing
 * can be believed, and what the send status lines learn about an agent.
 */
#include "hub/HerdrClient.h"

#include "actions/AgentActions.h"

#include "hub/AgentInventory.h"
#include "hub/AgentSelection.h"
#include "hub/AgentTitles.h"
#include "hub/EventStreams.h"
#include "hub/HerdrConnection.h"
#include "hub/LightTracker.h"
#include "hub/LocalDiscovery.h"
#include "local_agents/AgentSends.h"
#include "platform/ProcessRunner.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The state and pending cards of the agent listed under `key`: a row of the inventory, else of a source list
// (a saved machine's agents, say, before its machine counts as connected).
std::optional<AgentSends::Activity> sendActivity(const HerdrClient& hub, const QString& key)
{
    // The merged inventory comes first, so when a key occurs in several lists the search below
    // ends at the merged row, and the source lists serve only keys the inventory lacks.
    const QList<HerdrAgent> rows =
        hub.inventory().all + hub.agents() + hub.remoteAgents() + hub.codexAgents() + hub.externalAgents();
    const auto agent = std::find_if(rows.cbegin(), rows.cend(), [&](const HerdrAgent& row) { return row.id() == key; });
    if (agent == rows.cend()) {
        // An agent that is in none of the lists gives nothing, which differs from a listed agent
        // with no cards: that one gives its state and an empty set.
        return std::nullopt;
    }
    // Both kinds of pending request go into one set of ids: two permission requests and one Codex
    // request with distinct ids give three cards.
    AgentSends::Activity activity{agent->agentState(), {}};
    for (const ClaudePermissionRequest& request : hub.permissionRequests(*agent)) {
        activity.cards.insert(request.id);
    }
    for (const CodexRequest& request : hub.codexRequests().requests()) {
        // Codex requests are asked for as one list covering all conversations, so they are matched
        // here by comparing their thread id with the row's paneID.
        if (request.threadID == agent->paneID) {
            activity.cards.insert(request.id());
        }
    }
    return activity;
}

} // namespace

HerdrClient::HerdrClient(QObject* parent) : HerdrClient(Services{}, parent) {}

HerdrClient::HerdrClient(Services services, QObject* parent) : QObject(parent)
{
    // A fixture run keeps its drafts in memory, so it neither shows nor overwrites the user's
    // saved ones.
    m_draftStore = new DraftStore(
        SkelbrunePreferences::isFixture() ? DraftStore::Persistence::memoryOnly : DraftStore::Persistence::saved, this);
    QStringList launchArguments = services.launchArguments;
    // QCoreApplication::arguments() needs an application object; without one, the list stays
    // empty.
    if (launchArguments.isEmpty() && QCoreApplication::instance()) {
        launchArguments = QCoreApplication::arguments();
    }
    m_savedMachines = new SavedMachines(*this, this);
    m_integrationSetup = new IntegrationSetup(*this, this);
    EventSink& events = services.events ? *services.events : EventSink::none();
    m_agentCreation = new AgentCreation(*this, events, this);
    // Written as QObject::connect because the hub's own connect() and disconnect() hide the
    // inherited functions of the same names. Here a signal is joined to a signal, so the hub emits
    // its own whenever the collaborator does.
    QObject::connect(m_agentCreation, &AgentCreation::creatingAgentChanged, this, &HerdrClient::creatingAgentChanged);
    QObject::connect(m_agentCreation, &AgentCreation::launchErrorChanged, this, &HerdrClient::launchErrorChanged);
    QObject::connect(m_agentCreation, &AgentCreation::changed, this, &HerdrClient::changed);
    QObject::connect(m_savedMachines, &SavedMachines::changed, this, &HerdrClient::changed);
    QObject::connect(m_integrationSetup, &IntegrationSetup::busyChanged, this, &HerdrClient::integrationBusyChanged);
    QObject::connect(m_integrationSetup, &IntegrationSetup::changed, this, &HerdrClient::changed);
    m_inventory = std::make_unique<AgentInventory>(*this);
    m_lights = std::make_unique<LightTracker>(*this);
    m_connection = std::make_unique<HerdrConnection>(*this, launchArguments);
    m_streams = std::make_unique<EventStreams>(*this);
    m_selection = std::make_unique<AgentSelection>(*this);
    // Must exist before the connections below: codexRequests() and claudePermissions() both reach
    // through it.
    m_discovery = std::make_unique<LocalDiscovery>(*this, services);
    QObject::connect(&m_discovery->codexRequests(), &CodexRequestControllerInterface::changed, this, &HerdrClient::changed);
    m_sends = new AgentSends(m_draftStore, events, this);
    // The specific signal goes out before the general one, as a single step, so a listener to
    // either finds the new value in place.
    QObject::connect(m_sends, &AgentSends::sendingIDsChanged, this, [this] { emit sendingIDsChanged(); emit changed(); });
    QObject::connect(m_sends, &AgentSends::sendStatusChanged, this, [this] { emit sendStatusChanged(); emit changed(); });
    // A line saying a send went out goes with the agent's turn, or with a card: it reads both here.
    m_sends->setActivity([this](const QString& key) { return sendActivity(*this, key); });
    // Three sources can change what sendActivity answers: the agent lists, the Claude Code
    // requests and the Codex requests. Each of them prompts the sends to look again; a further
    // source of cards would need its own connection here.
    QObject::connect(this, &HerdrClient::inventoryChanged, m_sends, &AgentSends::noteActivity);
    QObject::connect(&claudePermissions(), &ClaudePermissionServerInterface::requestsChanged, m_sends,
                     &AgentSends::noteActivity);
    QObject::connect(&m_discovery->codexRequests(), &CodexRequestControllerInterface::changed, m_sends,
                     &AgentSends::noteActivity);
    m_actions = new AgentActions(*this, events, this);
    QObject::connect(m_actions, &AgentActions::stoppingChanged, this, &HerdrClient::changed);

    // A draft typed just before quitting must not wait for a timer that will never fire.
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_draftStore, &DraftStore::flush);
    }
}

// Teardown goes from the outside in: stop the work, then free what the work used. The objects made
// with the hub as parent are deleted by the QObject base only after this body and after the
// unique_ptr members, so they outlive the collaborators reset here.
HerdrClient::~HerdrClient()
{
    // The send lines read the collaborators that go below.
    m_sends->setActivity({});
    // Written out before anything is taken down; the store itself is a child object and is still
    // whole at this point.
    m_draftStore->flush();
    m_streams->stop();
    m_connection->stopAll();
    m_selection->stopOutput();
    m_selection->dropHistory();
    // What the cancelled tasks still ran ends now, also at quit when no event loop will run again.
    platform::ProcessRunner::endAll();
    // Gone in this order, each stopping its own tasks; a task resumed later finds the hub gone.
    m_discovery.reset();
    m_selection.reset();
    m_streams.reset();
    m_connection.reset();
}

// ---- Lifecycle ----

void HerdrClient::restoreConnection()
{
    if (SkelbrunePreferences::isFixture()) {
        // The live discovery check runs the local pass alone: no Herdr, bridges or usage.
        if (m_connection->launchArguments().contains(QStringLiteral("--check-discovery-live"))) {
            m_discovery->startLocalOnly();
        }
        // Both fixture cases end here, so the stored reconnect choice is not read and no
        // connection starts.
        return;
    }
    // Discovery starts before the preference is looked at, so the local sources are listed even
    // when Herdr is not to be reconnected.
    m_discovery->start();
    auto& preferences = SkelbrunePreferences::shared();
    if (!preferences.boolValue(PreferenceKeys::herdrReconnect)) {
        return;
    }
    if (preferences.boolValue(PreferenceKeys::herdrManagedServer)) {
        connectManaged();
    } else {
        connect();
    }
}

// The three stops come first so that no running task publishes into state that is being cleared;
// the resets then empty the history, the connection, the conversation, the pane list and the
// output.
void HerdrClient::disconnect(Reconnect reconnect)
{
    m_selection->stopOutput();
    m_streams->stop();
    m_connection->stopTasks();
    if (reconnect == Reconnect::forget) {
        SkelbrunePreferences::shared().setValue(PreferenceKeys::herdrReconnect.key, false);
    }
    m_selection->dropHistory();
    m_connection->resetState();
    m_selection->clearConversation();
    // Only the local Herdr panes are emptied. Outside agents, live Codex conversations and saved
    // machines' agents have their own lists and stay.
    m_inventory->setAgents({});
    m_selection->clearOutput();
}

// ---- Inventory ----

HerdrClient::Inventory HerdrClient::inventory() const { return m_inventory->inventory(); }
QList<HerdrAgent> HerdrClient::managedAgents() const { return m_inventory->managedAgents(); }
bool HerdrClient::hasManagedConnection() const { return m_inventory->hasManagedConnection(); }
bool HerdrClient::agentConnected(const std::optional<HerdrAgent>& agent) const
{
    return m_inventory->agentConnected(agent);
}
// The kinds are tested in turn and the first match decides, so an agent with a machine is judged
// by that machine alone, even while the local Herdr connection is down.
bool HerdrClient::listingAnswers(const HerdrAgent& agent) const
{
    if (agent.isExternal()) {
        return !m_discovery->discoveryError();
    }
    if (agent.isCodexLive()) {
        return !m_discovery->codexConnectionError();
    }
    if (agent.machine) {
        return m_inventory->connectedMachines().contains(agent.machine->id);
    }
    // Being connected is not enough: during a new attempt, or with an error left by the last one,
    // a missing row does not prove that the agent ended.
    return m_inventory->connected() && !m_connection->connecting() && !m_connection->error();
}
HerdrAgent HerdrClient::openingAgent(const HerdrAgent& agent) const { return m_inventory->openingAgent(agent); }
void HerdrClient::invalidateInventory() { m_inventory->invalidate(); }
void HerdrClient::renameAgent(const HerdrAgent& agent, const QString& title)
{
    AgentTitles::store(agent.id(), title);
    // Storing a title changes none of the source lists, so the cached inventory has to be dropped
    // explicitly for the rows to be built again.
    m_inventory->invalidate();
}
void HerdrClient::setAgents(const QList<HerdrAgent>& agents) { m_inventory->setAgents(agents); }
void HerdrClient::setExternalAgents(const QList<HerdrAgent>& agents)
{
    // The lights take in the conversations before the list is published, so a listener that asks
    // for a light on the change signal gets one based on the new rows.
    m_lights->noteConversations(agents);
    m_inventory->setExternalAgents(agents);
}
void HerdrClient::setCodexAgents(const QList<HerdrAgent>& agents) { m_inventory->setCodexAgents(agents); }
void HerdrClient::setRemoteAgents(const QList<HerdrAgent>& agents) { m_inventory->setRemoteAgents(agents); }
// These ids decide whether a saved machine's agent counts as listed in listingAnswers, apart from
// the rows themselves, which arrive through setRemoteAgents.
void HerdrClient::setConnectedMachines(const QSet<QString>& machineIDs)
{
    m_inventory->setConnectedMachines(machineIDs);
}
const HerdrClient::AgentListing& HerdrClient::scanExternal() const { return m_discovery->scanExternal(); }
void HerdrClient::setScanExternal(AgentListing scan) { m_discovery->setScanExternal(std::move(scan)); }

// ---- Herdr connection ----

std::optional<QString> HerdrClient::resolveExecutable() const { return m_connection->resolveExecutable(); }
void HerdrClient::chooseExecutable(const QString& path) { m_connection->chooseExecutable(path); }
void HerdrClient::connect() { m_connection->connect(); }
void HerdrClient::connectManaged() { m_connection->connectManaged(); }
// Hands back the connection's own task without awaiting it, so a failure reaches the caller as the
// Result and is not handled here.
QCoro::Task<Result<QString>> HerdrClient::ensureSession() { return m_connection->ensureSession(); }
QString HerdrClient::status() const { return m_connection->status(); }

// ---- Selection ----

void HerdrClient::select(const HerdrAgent& agent, bool markSeen) { m_selection->select(agent, markSeen); }
void HerdrClient::reconcileSelection() { m_selection->reconcile(); }
void HerdrClient::stopSelectedOutput() { m_selection->stopOutput(); }

// ---- Discovery ----

void HerdrClient::wakeDiscovery() { m_discovery->wake(); }
QStringList HerdrClient::watchedPaths() const { return m_discovery->watchedPaths(); }
QList<int> HerdrClient::watchedProcesses() const { return m_discovery->watchedProcesses(); }
QCoro::Task<Result<QList<HerdrAgent>>> HerdrClient::relistCodexLive()
{
    // The task gets a handle made for this call, and the hub keeps no copy of it among its
    // members.
    return LocalDiscovery::relistCodexLive(HubTask(*this, platform::TaskHandle()));
}

// ---- Published values ----

const QList<HerdrAgent>& HerdrClient::agents() const { return m_inventory->agents(); }
// The getters returning a reference give access to the collaborator's own value, not a snapshot. A
// caller that needs the value beyond the next change has to copy it.
const QList<HerdrAgent>& HerdrClient::externalAgents() const { return m_inventory->externalAgents(); }
const QList<HerdrAgent>& HerdrClient::codexAgents() const { return m_inventory->codexAgents(); }
const QList<HerdrAgent>& HerdrClient::remoteAgents() const { return m_inventory->remoteAgents(); }
const QSet<QString>& HerdrClient::connectedMachines() const { return m_inventory->connectedMachines(); }
bool HerdrClient::inventoryComplete() const { return m_inventory->inventoryComplete(); }
bool HerdrClient::connected() const { return m_inventory->connected(); }
bool HerdrClient::connecting() const { return m_connection->connecting(); }
bool HerdrClient::active() const { return m_connection->active(); }
const std::optional<QString>& HerdrClient::error() const { return m_connection->error(); }
const QString& HerdrClient::sessionName() const { return m_connection->sessionName(); }
void HerdrClient::setSessionName(const QString& name) { m_connection->setSessionName(name); }
int HerdrClient::sessionCount() const { return m_connection->sessionCount(); }
const QString& HerdrClient::executablePath() const { return m_connection->executablePath(); }
void HerdrClient::setExecutablePath(const QString& path) { m_connection->setExecutablePath(path); }
const std::optional<QString>& HerdrClient::selectedID() const { return m_selection->selectedID(); }
const QList<AgentTranscriptMessage>& HerdrClient::transcript() const { return m_selection->transcript(); }
const std::optional<QString>& HerdrClient::transcriptNotice() const { return m_selection->transcriptNotice(); }
const AgentSessionDetails& HerdrClient::sessionDetails() const { return m_selection->sessionDetails(); }
const QString& HerdrClient::visibleOutput() const { return m_selection->visibleOutput(); }
const QString& HerdrClient::output() const { return m_selection->output(); }
bool HerdrClient::hasLoadedOutput() const { return m_selection->hasLoadedOutput(); }
const std::optional<QString>& HerdrClient::outputError() const { return m_selection->outputError(); }
bool HerdrClient::startingServer() const { return m_connection->startingServer(); }
// Comes from agent creation, not from the connection: a failed launch is reported here and leaves
// error() alone.
const std::optional<QString>& HerdrClient::launchError() const { return m_agentCreation->launchError(); }
bool HerdrClient::creatingAgent() const { return m_agentCreation->creatingAgent(); }
bool HerdrClient::integrationBusy() const { return m_integrationSetup->busy(); }
const std::optional<QString>& HerdrClient::codexConnectionError() const
{
    // Also read by listingAnswers: while this holds a sentence, a live conversation missing from
    // the list is not taken as ended.
    return m_discovery->codexConnectionError();
}
const std::optional<QString>& HerdrClient::discoveryError() const { return m_discovery->discoveryError(); }
const QSet<QString>& HerdrClient::heldQueues() const { return m_discovery->heldQueues(); }
void HerdrClient::watchCodexQueue(const QString& conversation) { m_discovery->watchQueue(conversation); }
void HerdrClient::startHeldQueue(const HerdrAgent& live) { m_discovery->startHeldQueue(live); }
const QList<ProviderUsage>& HerdrClient::providerUsage() const { return m_discovery->providerUsage(); }
const QHash<QString, QString>& HerdrClient::socketPaths() const { return m_connection->socketPaths(); }
int HerdrClient::apiProtocol() const { return m_connection->apiProtocol(); }
// The hub is const here but the server is not: callers get a reference they can act through. Like
// the other calls that go through m_discovery, it must not be used once the destructor has reset
// that member.
ClaudePermissionServerInterface& HerdrClient::claudePermissions() const { return m_discovery->claudePermissions(); }
CodexRequestControllerInterface& HerdrClient::codexRequests() const { return m_discovery->codexRequests(); }
