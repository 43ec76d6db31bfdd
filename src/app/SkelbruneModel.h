#pragma once

#include "hub/HerdrAgent.h"

#include <QList>
#include <QObject>

#include <functional>

class HerdrClient;

// The app model: owns the hub and holds the panel, rail and notch state that the shell's windows and
// views share. This is the part the shell needs; the agent groups, sign-in checks and the throttled
// mirroring of the hub come with the model's own work.
class SkelbruneModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double selectorWidth READ selectorWidth WRITE setSelectorWidth NOTIFY selectorWidthChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool showingNewSession READ showingNewSession WRITE setShowingNewSession NOTIFY showingNewSessionChanged)
    Q_PROPERTY(bool showingUsage READ showingUsage WRITE setShowingUsage NOTIFY showingUsageChanged)
    Q_PROPERTY(bool railExpanded READ railExpanded WRITE setRailExpanded NOTIFY railExpandedChanged)
    Q_PROPERTY(bool notchAway READ notchAway WRITE setNotchAway NOTIFY notchAwayChanged)
    Q_PROPERTY(bool isPanelVisible READ isPanelVisible WRITE setPanelVisible NOTIFY isPanelVisibleChanged)
public:
    // `checkConnections` starts the provider sign-in checks once they exist.
    explicit SkelbruneModel(bool checkConnections, QObject* parent = nullptr);
    ~SkelbruneModel() override;

    // The one hub, for the whole run.
    [[nodiscard]] HerdrClient& herdr() const { return *m_herdr; }

    // Callback slots filled by the shell at launch; callers skip a slot that is not set.
    std::function<void(const HerdrAgent& agent, bool inside)> onHoverLiveAgent;
    std::function<void(const HerdrAgent& agent)> onOpenLiveAgent;
    std::function<void()> onSessionsChanged;
    std::function<void(int tab)> onShowPanel;
    std::function<void(double seconds)> onHideFor;

    // The agents that the panel, rail and notch show, in the hub's order (its primary list).
    [[nodiscard]] const QList<HerdrAgent>& agents() const { return m_agents; }
    // Publishes a new primary list when it differs, then lets the shell re-lay out its windows.
    void setAgents(const QList<HerdrAgent>& agents);

    // Rows of the agent selector; the rail's agent rows (at most 6); the notch's lights.
    [[nodiscard]] int selectorRowCount() const;
    [[nodiscard]] int railAgentCount() const;
    [[nodiscard]] int notchLightCount() const;

    // Re-checks the providers' sign-in state.
    void refreshConnections();

    [[nodiscard]] double selectorWidth() const { return m_selectorWidth; }
    void setSelectorWidth(double width);
    [[nodiscard]] int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    [[nodiscard]] bool showingNewSession() const { return m_showingNewSession; }
    void setShowingNewSession(bool showing);
    [[nodiscard]] bool showingUsage() const { return m_showingUsage; }
    void setShowingUsage(bool showing);
    [[nodiscard]] bool railExpanded() const { return m_railExpanded; }
    void setRailExpanded(bool expanded);
    [[nodiscard]] bool notchAway() const { return m_notchAway; }
    void setNotchAway(bool away);
    [[nodiscard]] bool isPanelVisible() const { return m_isPanelVisible; }
    void setPanelVisible(bool visible);

signals:
    void agentsChanged();
    void selectorWidthChanged();
    void selectedTabChanged();
    void showingNewSessionChanged();
    void showingUsageChanged();
    void railExpandedChanged();
    void notchAwayChanged();
    void isPanelVisibleChanged();

private:
    HerdrClient* m_herdr;
    QList<HerdrAgent> m_agents;
    double m_selectorWidth = 400;
    int m_selectedTab = 0;
    bool m_showingNewSession = false;
    bool m_showingUsage = false;
    bool m_railExpanded = false;
    bool m_notchAway = false;
    bool m_isPanelVisible = false;
};
