/*
 * Ties the hub and the provider sign-in to the state that the panel, rail and notch show. A hub
 * change starts a 50 ms timer; when it fires, the model announces the change, has the hub observe
 * states and reconcile permissions, and passes the agents with their lights to the alerts. The
 * agent views are computed from the hub's inventory on each call, not cached. The setters here go
 * through publish, which signals only real changes, while sign-in calls are forwarded to
 * ProviderSignIn and its signals relayed.
 */
#include "services/SkelbruneModel.h"

#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/AgentAlerts.h"
#include "services/NoteFile.h"
#include "services/ProviderSignIn.h"

namespace {


// Stores before emitting, so a slot that reads the property back sees the new value. An equal
// value returns silently, which also ends a loop of two views setting each other.
template <typename T, typename Signal>
void publish(SkelbruneModel* model, T& field, const T& value, Signal signal)
{
    if (field == value) {
        return;
    }
    field = value;
    emit(model->*signal)();
}

} // namespace

SkelbruneModel::SkelbruneModel(bool checkConnections, QObject* parent)
    : SkelbruneModel(checkConnections, HerdrClient::Services{}, parent)
{
}

SkelbruneModel::SkelbruneModel(bool checkConnections, HerdrClient::Services services, QObject* parent)
    : QObject(parent), m_signIn(new ProviderSignIn(this)), m_herdr(new HerdrClient(std::move(services), this))
{
    // Connected before the first refresh below, which emits connectionsChanged before it returns.
    QObject::connect(m_herdr, &HerdrClient::changed, this, &SkelbruneModel::hubChanged);
    QObject::connect(m_signIn, &ProviderSignIn::connectionsChanged, this, &SkelbruneModel::connectionsChanged);
    QObject::connect(m_signIn, &ProviderSignIn::statusMessageChanged, this,
                     [this](const QString& message) { setStatusMessage(message); });
    m_signIn->setConnectionsPageShown([this] { return m_isPanelVisible && m_selectedTab == PanelTab::connections; });
    if (checkConnections) {
        refreshConnections();
    }
    // A note kept in the runtime folder is lost at logout: stored now, not when the notes page opens.
    if (!SkelbrunePreferences::isFixture()) {
        m_noteSetAside = NoteFile().storeLastCopy();
    }
}

SkelbruneModel::~SkelbruneModel()
{
    if (m_herdrObserver) {
        platform::Clock::shared().cancel(*m_herdrObserver);
    }
}

// ---- Change propagation ----

void SkelbruneModel::hubChanged()
{
    // One reaction per interval; it reads the hub when it runs, so the latest change wins.
    if (m_herdrObserver) {
        // Later changes do not push the timer back: changes at 0, 20 and 45 ms give one reaction
        // at 50 ms, and one at 60 ms gives the next at 110 ms.
        return;
    }
    m_herdrObserver = platform::Clock::shared().schedule(hubThrottle, this, [this] {
        // Cleared first, so a change the hub announces during the reaction schedules another one
        // instead of being dropped.
        m_herdrObserver.reset();
        propagateHubChange();
    });
}

void SkelbruneModel::propagateHubChange()
{
    emit agentsChanged();
    if (onSessionsChanged) {
        onSessionsChanged();
    }
    // Read once, so observeStates and the alerts work on the same list. The lights are read after
    // the two hub calls and so reflect anything those changed.
    const QList<HerdrAgent> primary = agents();
    m_herdr->observeStates(primary);
    m_herdr->reconcilePermissions();
    QList<AgentAlerts::Entry> entries;
    entries.reserve(primary.size());
    for (const HerdrAgent& agent : primary) {
        entries.append({agent, m_herdr->light(agent)});
    }
    AgentAlerts::shared().update(entries);
}

// ---- The agent list and its derived views ----

QList<HerdrAgent> SkelbruneModel::agents() const { return m_herdr->inventory().primary; }

AgentSummaries::LightOf SkelbruneModel::lightOf() const
{
    // Holds the hub pointer, not a snapshot: each call reads the agent's light at that moment.
    return [hub = m_herdr](const HerdrAgent& agent) { return hub->light(agent); };
}

QList<AgentGroup> SkelbruneModel::agentGroups() const
{
    return AgentSummaries::agentGroups(agents(), lightOf(), m_frozenOrder);
}

void SkelbruneModel::freezeAgentOrder(bool freeze)
{
    // agentGroups is given the current m_frozenOrder, so freezing twice starts from the frozen
    // order, not from a fresh sort.
    setFrozenOrder(freeze ? std::optional<QStringList>(AgentSummaries::displayedOrder(agentGroups())) : std::nullopt);
}

int SkelbruneModel::selectorRowCount() const
{
    return AgentSummaries::selectorRowCount(agents().size(), agentGroups().size());
}

QList<RailEntry> SkelbruneModel::railAgents() const { return AgentSummaries::railAgents(agents(), lightOf()); }

QList<AgentLight> SkelbruneModel::notchLights() const { return AgentSummaries::notchLights(agents(), lightOf()); }

QString SkelbruneModel::notchSummary() const { return AgentSummaries::notchSummary(notchLights()); }

const std::map<AgentProvider, ConnectionState>& SkelbruneModel::connections() const { return m_signIn->connections(); }

void SkelbruneModel::refreshConnections() { m_signIn->refreshConnections(); }

void SkelbruneModel::connect(AgentProvider provider) { m_signIn->connect(provider); }

Status SkelbruneModel::openHerdrInTerminal(const QStringList& arguments)
{
    const std::optional<QString> program = m_herdr->resolveExecutable();
    // This case never reaches openTerminal, so the status line is set here; openTerminal's own
    // failures arrive through the statusMessageChanged connection.
    if (!program) {
        const QString sentence = QStringLiteral("Could not open Terminal: ") + HerdrProtocol::notFound;
        setStatusMessage(sentence);
        return HerdrProtocol::failure(sentence);
    }
    // The launch script quotes every word.
    return m_signIn->openTerminal(QStringList{*program} + arguments, QStringLiteral("Herdr"));
}

// ---- Panel, rail and notch state ----

void SkelbruneModel::setSelectorWidth(double width)
{
    publish(this, m_selectorWidth, width, &SkelbruneModel::selectorWidthChanged);
}

void SkelbruneModel::setSelectedTab(PanelTab tab) { publish(this, m_selectedTab, tab, &SkelbruneModel::selectedTabChanged); }

void SkelbruneModel::setShowingNewSession(bool showing)
{
    publish(this, m_showingNewSession, showing, &SkelbruneModel::showingNewSessionChanged);
}

void SkelbruneModel::setShowingUsage(bool showing)
{
    publish(this, m_showingUsage, showing, &SkelbruneModel::showingUsageChanged);
}

void SkelbruneModel::setRailExpanded(bool expanded)
{
    publish(this, m_railExpanded, expanded, &SkelbruneModel::railExpandedChanged);
}

void SkelbruneModel::setNotchAway(bool away) { publish(this, m_notchAway, away, &SkelbruneModel::notchAwayChanged); }

void SkelbruneModel::setFrozenOrder(const std::optional<QStringList>& order)
{
    publish(this, m_frozenOrder, order, &SkelbruneModel::frozenOrderChanged);
}

void SkelbruneModel::setHighlightNotch(bool highlight)
{
    publish(this, m_highlightNotch, highlight, &SkelbruneModel::highlightNotchChanged);
}

void SkelbruneModel::setPanelVisible(bool visible)
{
    publish(this, m_isPanelVisible, visible, &SkelbruneModel::isPanelVisibleChanged);
    // Runs after isPanelVisibleChanged, so directly connected slots still see the frozen order; a
    // repeated hide clears it too.
    if (!m_isPanelVisible) {
        setFrozenOrder(std::nullopt);
    }
}

void SkelbruneModel::setStatusMessage(const std::optional<QString>& message)
{
    publish(this, m_statusMessage, message, &SkelbruneModel::statusMessageChanged);
    // Comes after publish, so the callback reads the new text.
    if (onSessionsChanged) {
        onSessionsChanged();
    }
}
