#pragma once

#include "app/ActivationRefresh.h"
#include "app/DelayedTask.h"
#include "app/EdgeHover.h"
#include "app/HoverTicker.h"
#include "app/LaunchOptions.h"
#include "app/ShellMenu.h"
#include "app/ShellWindows.h"
#include "app/UtilityPanel.h"
#include "hub/HerdrClient.h"
#include "model/HerdrAgent.h"
#include "model/PanelTab.h"
#include "platform/Clock.h"
#include "platform/WindowSystem.h"
#include "services/DoubleOptionShortcut.h"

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
    // Listens on `socket` (empty: the user's reopen socket) for later launches of this file, each of which
    // reopens this copy. A launch that is not a test run listens; false when it cannot.
    bool listenForReopens(const QString& socket = {});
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
    [[nodiscard]] UtilityPanel* rail() const { return m_shell.rail; }
    [[nodiscard]] UtilityPanel* panel() const { return m_shell.panel; }
    [[nodiscard]] UtilityPanel* notch() const { return m_shell.notch; }
    [[nodiscard]] UtilityPanel* liveAgentWindow() const { return m_shell.liveAgent; }
    [[nodiscard]] HerdrOutputView* liveAgentView() const;
    [[nodiscard]] QSystemTrayIcon* statusItem() const;
    [[nodiscard]] QMenu* mainMenu() const { return m_menu.mainMenu(); }
    [[nodiscard]] bool isHoverTicking() const;
    [[nodiscard]] bool railRevealed() const { return m_hover.railRevealed(); }
    [[nodiscard]] bool edgeEnabled() const { return m_hover.edgeEnabled(); }
    [[nodiscard]] bool menuTracking() const { return m_hover.menuTracking(); }
    [[nodiscard]] bool panelOpenedByHover() const { return m_hover.panelOpenedByHover(); }
    [[nodiscard]] bool livePreview() const { return m_hover.livePreview(); }
    [[nodiscard]] const QDateTime& lastConnectionCheck() const { return m_activationRefresh.last(); }
    // The agent the conversation window shows; none before the first opening.
    [[nodiscard]] std::optional<HerdrAgent> selectedAgent() const;
    [[nodiscard]] const DoubleOptionShortcut& optionShortcut() const { return m_optionShortcut; }
    // The windows made on first use, owned here so that they end before the application object.
    [[nodiscard]] SettingsWindow& settingsWindow();
    [[nodiscard]] QWidget* frontWindow() const;
    [[nodiscard]] OnboardingWindow& onboardingWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hoverTick();
    void stopHoverTracking();
    void installMenu();
    void installStatusItem();
    void installMonitors();
    void shortcutFired();
    void resizeEdge();
    void closePreview();
    // While the session is locked nothing of the app shows, comes out or takes the keyboard.
    [[nodiscard]] bool sessionLocked() const;
    void sessionLockChanged(bool locked);
    void closeLiveAgent();
    [[nodiscard]] QRectF notchFrameNow() const;
    [[nodiscard]] bool reduceMotion() const;
    [[nodiscard]] int primaryAgentCount() const;

    static void capture(const QString& event, const QJsonObject& properties = {});

    // Calls into the hub whose parts land with the hub core.
    void selectAgent(const HerdrAgent& agent, bool markSeen);
    void stopSelectedOutput();

    const LaunchOptions m_options;
    platform::WindowSystem& m_windows;
    SkelbruneModel* m_model;
    QuitSequence* m_quit;
    ShellWindows m_shell;
    ShellMenu m_menu;
    EdgeHover m_hover;
    HoverTicker* m_hoverTicker;
    DelayedTask m_hoverPreview;
    DelayedTask m_liveHover;
    DelayedTask m_unhide;
    ActivationRefresh m_activationRefresh;
    DoubleOptionShortcut m_optionShortcut;
    // The conversation window closed with the keyboard, and no window of the app has had it since: the
    // activation it took with it is no click in another application.
    bool m_closedKeyWindow = false;
};
