#pragma once

#include "hub/HerdrClient.h"
#include "model/AgentProvider.h"
#include "model/AgentSummaries.h"
#include "model/ConnectionState.h"
#include "model/HerdrAgent.h"
#include "model/PanelTab.h"
#include "platform/Clock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class HerdrClient;
class ProviderSignIn;

// The app model: owns the hub for the whole run, holds the panel, rail and notch state that the shell's
// windows and views share, and offers the agent list's derived views. Every change of the hub reaches it
// at most once per 50 ms (the latest state wins): it then announces `agentsChanged`, lets the shell re-lay
// out its windows, lets the hub record state transitions and end stale permission requests, and hands
// every agent with its light to the alerts. Main thread only.
class SkelbruneModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double selectorWidth READ selectorWidth WRITE setSelectorWidth NOTIFY selectorWidthChanged)
    Q_PROPERTY(PanelTab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool showingNewSession READ showingNewSession WRITE setShowingNewSession NOTIFY showingNewSessionChanged)
    Q_PROPERTY(bool showingUsage READ showingUsage WRITE setShowingUsage NOTIFY showingUsageChanged)
    Q_PROPERTY(bool railExpanded READ railExpanded WRITE setRailExpanded NOTIFY railExpandedChanged)
    Q_PROPERTY(bool notchAway READ notchAway WRITE setNotchAway NOTIFY notchAwayChanged)
    Q_PROPERTY(std::optional<QStringList> frozenOrder READ frozenOrder NOTIFY frozenOrderChanged)
    Q_PROPERTY(bool highlightNotch READ highlightNotch WRITE setHighlightNotch NOTIFY highlightNotchChanged)
    Q_PROPERTY(bool isPanelVisible READ isPanelVisible WRITE setPanelVisible NOTIFY isPanelVisibleChanged)
    Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
public:
    static constexpr platform::Millis hubThrottle{50};

    // Creates the hub and follows its changes; with `checkConnections` ends by starting the provider
    // sign-in checks.
    explicit SkelbruneModel(bool checkConnections, QObject* parent = nullptr);
    // The same with the hub's neighbouring services given (tests hand in fakes).
    SkelbruneModel(bool checkConnections, HerdrClient::Services services, QObject* parent = nullptr);
    ~SkelbruneModel() override;

    // The one hub, for the whole run.
    [[nodiscard]] HerdrClient& herdr() const { return *m_herdr; }

    // Callback slots filled by the shell at launch; callers skip a slot that is not set.
    std::function<void(const HerdrAgent& agent, bool inside)> onHoverLiveAgent;
    std::function<void(const HerdrAgent& agent)> onOpenLiveAgent;
    std::function<void()> onSessionsChanged;
    std::function<void(PanelTab tab)> onShowPanel;
    std::function<void(double seconds)> onHideFor;

    // ---- The agent list and its derived views, read afresh from the hub each time ----

    // The agents that the panel, rail, notch and alerts use: the hub's primary list, in its order.
    [[nodiscard]] QList<HerdrAgent> agents() const;
    // The agent list by project folder; within a group needs-you first, or the frozen order.
    [[nodiscard]] QList<AgentGroup> agentGroups() const;
    // True: records the order shown now (the pointer entered the list); false: forgets it.
    void freezeAgentOrder(bool freeze);
    // Rows the agent selector needs: the agents plus the group headers.
    [[nodiscard]] int selectorRowCount() const;
    // At most six agents with their lights, needs-you first.
    [[nodiscard]] QList<RailEntry> railAgents() const;
    // Every agent's light, needs-you first.
    [[nodiscard]] QList<AgentLight> notchLights() const;
    // "No agents running", or the counts per light, for example "2 need you · 1 working".
    [[nodiscard]] QString notchSummary() const;
    [[nodiscard]] int railAgentCount() const { return static_cast<int>(railAgents().size()); }
    [[nodiscard]] int notchLightCount() const { return static_cast<int>(notchLights().size()); }

    // ---- Provider sign-in ----

    // The sign-in state of each provider's command-line program; both `checking` at first.
    [[nodiscard]] const std::map<AgentProvider, ConnectionState>& connections() const;
    // Re-checks the providers' sign-in state, unless a check is under way.
    void refreshConnections();
    // Starts the provider's sign-in in a terminal window (or opens its getting-started page).
    void connect(AgentProvider provider);
    // Runs Herdr with `arguments` in a new terminal window through a launch script, for Herdr's commands
    // that ask the user there (setting up or signing in to a saved machine). Without Herdr's program, or
    // when no terminal opens, the status line says why, and so does the failure returned.
    Status openHerdrInTerminal(const QStringList& arguments);

    // ---- Panel, rail and notch state ----

    [[nodiscard]] double selectorWidth() const { return m_selectorWidth; }
    void setSelectorWidth(double width);
    // 0 the agent list (the usage page while `showingUsage`), 2 connections, 4 settings, 5 notes,
    // 6 machines; any other value shows the agent list.
    [[nodiscard]] PanelTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(PanelTab tab);
    [[nodiscard]] bool showingNewSession() const { return m_showingNewSession; }
    void setShowingNewSession(bool showing);
    // The saved machine the new-session form preselects; the form reads and clears it.
    [[nodiscard]] const std::optional<QString>& newSessionMachineID() const { return m_newSessionMachineID; }
    void setNewSessionMachineID(const std::optional<QString>& machineID) { m_newSessionMachineID = machineID; }
    [[nodiscard]] bool showingUsage() const { return m_showingUsage; }
    void setShowingUsage(bool showing);
    [[nodiscard]] bool railExpanded() const { return m_railExpanded; }
    void setRailExpanded(bool expanded);
    [[nodiscard]] bool notchAway() const { return m_notchAway; }
    void setNotchAway(bool away);
    // Agent ids in the order frozen while the pointer is over the agent list.
    [[nodiscard]] const std::optional<QStringList>& frozenOrder() const { return m_frozenOrder; }
    [[nodiscard]] bool highlightNotch() const { return m_highlightNotch; }
    void setHighlightNotch(bool highlight);
    [[nodiscard]] bool isPanelVisible() const { return m_isPanelVisible; }
    // Hiding the panel also forgets the frozen order.
    void setPanelVisible(bool visible);
    // The connection setup page's status line. Setting it, even to the same text, calls `onSessionsChanged`.
    [[nodiscard]] const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    void setStatusMessage(const std::optional<QString>& message);
    // Where the launch moved the notes file, which had changed since the note it stored was typed; the
    // notes page says so. Empty when it moved none.
    [[nodiscard]] const QString& noteSetAside() const { return m_noteSetAside; }

signals:
    void connectionsChanged();
    // After every propagated hub change: the agents, their lights and every derived view may differ.
    void agentsChanged();
    void selectorWidthChanged();
    void selectedTabChanged();
    void showingNewSessionChanged();
    void showingUsageChanged();
    void railExpandedChanged();
    void notchAwayChanged();
    void frozenOrderChanged();
    void highlightNotchChanged();
    void isPanelVisibleChanged();
    void statusMessageChanged();

private:
    void hubChanged();
    void propagateHubChange();
    void setFrozenOrder(const std::optional<QStringList>& order);
    [[nodiscard]] AgentSummaries::LightOf lightOf() const;

    ProviderSignIn* m_signIn;
    HerdrClient* m_herdr;
    std::optional<platform::Clock::Ticket> m_herdrObserver;
    double m_selectorWidth = 400;
    PanelTab m_selectedTab = PanelTab::agents;
    bool m_showingNewSession = false;
    std::optional<QString> m_newSessionMachineID;
    bool m_showingUsage = false;
    bool m_railExpanded = false;
    bool m_notchAway = false;
    std::optional<QStringList> m_frozenOrder;
    bool m_highlightNotch = false;
    bool m_isPanelVisible = false;
    std::optional<QString> m_statusMessage;
    QString m_noteSetAside;
};
