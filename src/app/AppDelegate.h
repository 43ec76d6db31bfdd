#pragma once

#include "app/EdgeHover.h"
#include "app/HoverTracker.h"
#include "app/PanelTab.h"
#include "app/UtilityPanel.h"
#include "hub/HerdrAgent.h"
#include "hub/HerdrClient.h"
#include "platform/Clock.h"
#include "platform/WindowSystem.h"
#include "settings/DoubleOptionShortcut.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <optional>

class EdgeNotchView;
class HerdrOutputView;
class PanelAnimation;
class OnboardingWindow;
class QuitSequence;
class SettingsWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class SkelbruneModel;

namespace platform {
class WindowSystem;
}

// The one application delegate: builds the shell at launch (status item, notch, rail, agents panel,
// later the conversation window), moves those windows with the pointer at the screen edge, opens
// conversations and runs the quit sequence. Main thread only; made once per process.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // `arguments` are the process's own (program path first); `windows` outlives the delegate.
    AppDelegate(QStringList arguments, platform::WindowSystem& windows, QObject* parent = nullptr);
    // The same with the hub's neighbouring services given (tests hand in fakes).
    AppDelegate(QStringList arguments, platform::WindowSystem& windows, HerdrClient::Services services,
                QObject* parent = nullptr);
    ~AppDelegate() override;

    // A test run: some argument after the first starts with "--".
    [[nodiscard]] static bool isTestRun(const QStringList& arguments);

    // Application events. The launch runs once, after the application object exists; the quit
    // sequence runs once, whichever way the application ends (Quit, SIGTERM, SIGINT).
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // The Quit item and the quit signals: runs the quit sequence, then ends the application once the
    // last events were sent (at most Analytics::quitWait later), through the normal event loop.
    void quit();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationDidBecomeActive();

    // Menu actions.
    void openSettings();
    void showWelcome();
    void checkForUpdates();

    // Window geometry.
    void positionWindows();
    void screenChanged() { positionWindows(); }
    void resizeRail();
    [[nodiscard]] double railCollapsedHeight() const;
    void resizeNotch();
    void layoutSelector();
    // The screen holding the rail, else the main screen. Needs the rail.
    [[nodiscard]] std::optional<platform::Screen> railScreen() const;
    void positionAgentWindow(UtilityPanel& window);
    void resizeAgentWindow(bool collapsed);

    // Edge hover and the agents panel.
    void startHoverTracking();
    // One hover tick at pointer `mouse` (edge coordinates) and time `now`.
    void updateEdgeHover(QPointF mouse, const QDateTime& now);
    void setRailRevealed(bool revealed);
    void revealPanel(bool hoverPreview);
    void hidePanel();
    void showPanel(PanelTab tab);
    void scheduleHoverPreview(std::optional<PanelTab> tab);
    void dismissIfOutside(QPointF point);
    void toggleVisibility();
    void hide(double seconds);
    void menuOpened();
    void menuClosed();

    // Conversations.
    void openLiveAgent(const HerdrAgent& agent, bool preview);
    void hoverLiveAgent(const HerdrAgent& agent, bool inside);

    // State, for the views and tests.
    [[nodiscard]] SkelbruneModel& model() const { return *m_model; }
    [[nodiscard]] UtilityPanel* rail() const { return m_rail; }
    [[nodiscard]] UtilityPanel* panel() const { return m_panel; }
    [[nodiscard]] UtilityPanel* notch() const { return m_notch; }
    [[nodiscard]] UtilityPanel* liveAgentWindow() const { return m_liveAgentWindow; }
    [[nodiscard]] HerdrOutputView* liveAgentView() const;
    [[nodiscard]] QSystemTrayIcon* statusItem() const;
    [[nodiscard]] QMenu* mainMenu() const { return m_mainMenu.get(); }
    [[nodiscard]] bool isHoverTicking() const;
    [[nodiscard]] bool railRevealed() const { return m_hover.railRevealed(); }
    [[nodiscard]] bool edgeEnabled() const { return m_hover.edgeEnabled(); }
    [[nodiscard]] bool menuTracking() const { return m_hover.menuTracking(); }
    [[nodiscard]] bool panelOpenedByHover() const { return m_hover.panelOpenedByHover(); }
    [[nodiscard]] bool livePreview() const { return m_hover.livePreview(); }
    [[nodiscard]] const QDateTime& lastConnectionCheck() const { return m_lastConnectionCheck; }
    [[nodiscard]] const std::optional<HerdrAgent>& selectedAgent() const { return m_selectedAgent; }
    [[nodiscard]] const DoubleOptionShortcut& optionShortcut() const { return m_optionShortcut; }
    // The windows made on first use, owned here so that they end before the application object.
    [[nodiscard]] SettingsWindow& settingsWindow();
    [[nodiscard]] OnboardingWindow& onboardingWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hoverTick();
    void stopHoverTracking();
    void advanceMascot();
    void installMenu();
    void installStatusItem();
    void installMonitors();
    void shortcutFired();
    void resizeEdge();
    void closePreview();
    [[nodiscard]] QRectF notchFrameNow() const;
    [[nodiscard]] bool reduceMotion() const;
    [[nodiscard]] int primaryAgentCount() const;

    static void cancelTask(std::optional<platform::Clock::Ticket>& task);
    static void capture(const QString& event, const QJsonObject& properties = {});

    // Calls into the hub whose parts land with the hub core.
    void selectAgent(const HerdrAgent& agent, bool markSeen);
    void stopSelectedOutput();

    QStringList m_arguments;
    platform::WindowSystem& m_windows;
    bool m_testRun;
    bool m_fixture;

    SkelbruneModel* m_model;
    QuitSequence* m_quit;
    QPointer<UtilityPanel> m_rail;
    QPointer<UtilityPanel> m_panel;
    QPointer<UtilityPanel> m_notch;
    QTimer* m_hoverTimer = nullptr;
    HoverTracker m_notchTracker;
    EdgeHover m_hover;
    std::optional<platform::Clock::Ticket> m_hoverPreviewTask;
    QPointer<QSystemTrayIcon> m_statusItem;
    int m_presentationVersion = 0;
    std::optional<platform::Clock::Ticket> m_liveHoverTask;
    QPointer<UtilityPanel> m_liveAgentWindow;
    QDateTime m_lastConnectionCheck;
    DoubleOptionShortcut m_optionShortcut;
    std::optional<platform::Clock::Ticket> m_unhideTimer;

    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<OnboardingWindow> m_onboardingWindow;
    std::unique_ptr<QMenu> m_mainMenu;
    QList<QAction*> m_windowActions;
    QPointer<HerdrOutputView> m_liveView;
    PanelAnimation* m_panelAnimation = nullptr;
    std::optional<HerdrAgent> m_selectedAgent;
    int m_openMenus = 0;
    bool m_launched = false;
};
