#include "app/AppDelegate.h"

#include "app/EdgeGeometry.h"
#include "app/PanelAnimation.h"
#include "app/QuitSequence.h"
#include "app/ReopenServer.h"
#include "app/SingleCopy.h"
#include "app/UtilityPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "onboarding/OnboardingWindow.h"
#include "pages/RailMorePill.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionLock.h"
#include "platform/WindowSystem.h"
#include "platform/X11Focus.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/EdgeNotchView.h"
#include "rail/RailView.h"
#include "rail/SkelbruneView.h"
#include "services/Account.h"
#include "services/AgentAlerts.h"
#include "services/Analytics.h"
#include "services/SkelbruneModel.h"
#include "services/Updates.h"
#include "settings/SettingsWindow.h"
#include "settings/UpdateWindow.h"
#include "ui/FrameTicker.h"
#include "ui/MascotDock.h"
#include "ui/SheetWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWindow>

#include <utility>

namespace {

constexpr platform::Millis appOpenedDelay{8000};

bool preference(const PreferenceKeys::Flag& flag) { return SkelbrunePreferences::shared().boolValue(flag); }

bool anyMenuVisible()
{
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return w->isVisible() && qobject_cast<const QMenu*>(w); });
}

// The engine records its events in the app's analytics unless a test hands in its own sink.
HerdrClient::Services recordedInAnalytics(HerdrClient::Services services)
{
    if (!services.events) {
        services.events = &Analytics::sink();
    }
    return services;
}

} // namespace

AppDelegate::AppDelegate(QStringList arguments, platform::WindowSystem& windows, QObject* parent)
    : AppDelegate(std::move(arguments), windows, HerdrClient::Services{}, parent)
{
}

AppDelegate::AppDelegate(QStringList arguments, platform::WindowSystem& windows, HerdrClient::Services services,
                         QObject* parent)
    : QObject(parent), m_options{arguments, isTestRun(arguments), SkelbrunePreferences::isFixture()}, m_windows(windows),
      m_model(new SkelbruneModel(true, recordedInAnalytics(std::move(services)), this)), m_quit(new QuitSequence(m_model->herdr(), this)),
      m_hoverTicker(new HoverTicker([this] { hoverTick(); }, this))
{
    // The views' animations read Reduce Motion from this window system, and sheets' windows their screens.
    FrameTicker::shared().setWindowSystem(&m_windows);
    SheetWindow::setWindowSystem(&m_windows);
    // The update window stands in front of Settings, where a check is asked for, else of the app's front window.
    Updates::setWindow([self = QPointer<AppDelegate>(this)](const platform::UpdateCheck& check, const QString& version,
                                                            std::function<void()> closed) {
        QWidget* over = nullptr;
        if (self) {
            QWidget* settings = self->m_shell.settings ? self->m_shell.settings->window() : nullptr;
            over = settings && settings->isVisible() ? settings : self->frontWindow();
        }
        UpdateWindow::present(check, version, std::move(closed), over);
    });
}

// The windows go with m_shell, before the model and the hub they show.
AppDelegate::~AppDelegate() = default;

bool AppDelegate::isTestRun(const QStringList& arguments)
{
    return arguments.size() >= 2
        && std::any_of(arguments.begin() + 1, arguments.end(), [](const QString& a) { return a.startsWith(QLatin1String("--")); });
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_shell.rail) {
        return;  // launched already
    }
    const MouseInput input = m_options.fixture ? MouseInput::ignored : MouseInput::accepted;
    // Linux has no accessory/regular activation policy: the edge windows never show in a task bar.
    if (!m_options.testRun) {
        SingleCopy::quitOtherCopies();
        (void)listenForReopens();
    }
    if (!m_options.testRun && !m_options.fixture) {
        Updates::shared().start();
    }
    if (preference(PreferenceKeys::showInDock) && !m_options.fixture) {
        MascotDock::advance();
    }
    installStatusItem();

    m_shell.rail = new UtilityPanel(m_windows, EdgeGeometry::railSize, input, EdgeKind::fixed);
    m_shell.panel = new UtilityPanel(m_windows, EdgeGeometry::panelSize, input, EdgeKind::focusable);
    m_shell.panelAnimation = new PanelAnimation(*m_shell.panel, this);
    QPointer<AppDelegate> self(this);
    SettingsCardActions settingsActions;
    settingsActions.showSettings = [self](SettingsPane pane) {
        if (self) {
            // The card steps aside: Settings opens where it stood, and the panel would stay over it.
            self->hidePanel();
            self->settingsWindow().show(pane);
        }
    };
    settingsActions.quit = [self] {
        if (self) {
            self->quit();
        }
    };
    auto* panelView = new SkelbruneView(
        *m_model,
        [self] {
            if (self) {
                self->hidePanel();
            }
        },
        std::move(settingsActions));
    m_shell.panel->setContent(panelView);
    auto* railView = new RailView(
        *m_model, Updates::shared(),
        [self](PanelTab tab) {
            if (!self) {
                return;
            }
            // The lights clicked while the agents panel shows (the pointer opened it, or a click): it stays,
            // and takes the keyboard, as the rail never does.
            if (tab == PanelTab::agents && self->m_model->isPanelVisible()
                && self->m_model->selectedTab() == PanelTab::agents && !self->m_model->showingNewSession()) {
                self->revealPanel(false);
                return;
            }
            self->showPanel(tab);
        },
        [self](std::optional<PanelTab> tab) {
            if (self) {
                self->scheduleHoverPreview(tab);
            }
        });
    m_shell.rail->setContent(railView);
    // Tab leaves the panel for the rail's "More" and its pages, which take no keyboard themselves: the rail
    // comes out for it where the panel opened without it (the shortcut).
    panelView->setRailKeys([self, pill = QPointer<RailMorePill>(railView->morePill())]() -> RailMorePill* {
        if (!self || !pill) {
            return nullptr;
        }
        self->setRailRevealed(true);
        return pill;
    });

    m_model->onHoverLiveAgent = [self](const HerdrAgent& agent, bool inside) {
        if (self) {
            self->hoverLiveAgent(agent, inside);
        }
    };
    m_model->onOpenLiveAgent = [self](const HerdrAgent& agent) {
        if (self) {
            self->openLiveAgent(agent, false);
        }
    };
    m_model->onSessionsChanged = [self] {
        if (self) {
            self->resizeEdge();
        }
    };
    // The usage page in place of the list takes the height of what it shows.
    connect(m_model, &SkelbruneModel::showingUsageChanged, this, &AppDelegate::layoutSelector);
    AgentAlerts::shared().open = [self](const QString& agentID) {
        if (!self) {
            return;
        }
        const QList<HerdrAgent> all = self->m_model->herdr().inventory().all;
        for (const HerdrAgent& agent : all) {
            if (agent.id() == agentID) {
                self->openLiveAgent(agent, false);
                return;
            }
        }
    };
    AgentAlerts::shared().becomeNotificationDelegate();
    if (preference(PreferenceKeys::notifyNeedsYou) || preference(PreferenceKeys::notifyDone)) {
        AgentAlerts::shared().requestAuthorization();
    }
    m_optionShortcut.fire = [self] {
        if (self) {
            self->shortcutFired();
        }
    };
    m_optionShortcut.update();
    connect(&platform::NotificationCenter::shared(), &platform::NotificationCenter::shortcutChanged, this,
            [this] { m_optionShortcut.update(); });
    installMenu();
    Updates::shared().onChange = [self] {
        if (self) {
            self->resizeEdge();
        }
    };
    m_model->onShowPanel = [self](PanelTab tab) {
        if (self) {
            self->showPanel(tab);
        }
    };
    m_model->onHideFor = [self](double seconds) {
        if (self) {
            self->hide(seconds);
        }
    };
    m_model->herdr().restoreConnection();
    positionWindows();

    m_shell.notch = new UtilityPanel(m_windows, EdgeGeometry::notchSize, input, EdgeKind::fixed);
    m_shell.notch->setContent(new EdgeNotchView(
        *m_model,
        [self] {
            if (self) {
                self->showPanel(PanelTab::agents);
            }
        },
        Updates::shared()));
    positionWindows();
    m_shell.notch->orderFrontRegardless();

    connect(&m_windows, &platform::WindowSystem::screensChanged, this, &AppDelegate::screenChanged);
    connect(&m_windows.sessionLock(), &platform::SessionLock::lockedChanged, this, &AppDelegate::sessionLockChanged);
    m_hoverTicker->watch(*m_shell.notch);
    installMonitors();
    Account::shared().setAgentCount([self] { return self ? self->primaryAgentCount() : 0; });
    auto restoring = Account::shared().restore();
    Q_UNUSED(restoring) // runs on by itself
    platform::Clock::shared().schedule(appOpenedDelay, this, [this] {
        QMap<QString, int> agents;
        for (const HerdrAgent& agent : m_model->agents()) {
            ++agents[agent.provider.toLower()];
        }
        Analytics::appOpened(agents);
    });
    if (!m_options.fixture && !preference(PreferenceKeys::onboardingDone) && !m_options.testRun) {
        showWelcome();
    }
}

void AppDelegate::resizeEdge()
{
    resizeRail();
    resizeNotch();
    layoutSelector();
}

void AppDelegate::installStatusItem()
{
    QPointer<AppDelegate> self(this);
    m_menu.showStatusItem(*this, [self] {
        if (self) {
            self->toggleVisibility();
        }
    });
}

void AppDelegate::installMenu()
{
    QPointer<AppDelegate> self(this);
    const auto call = [self](void (AppDelegate::*operation)()) {
        return [self, operation] {
            if (self) {
                (self.data()->*operation)();
            }
        };
    };
    m_menu.buildMenu({call(&AppDelegate::openSettings), call(&AppDelegate::showWelcome),
                      call(&AppDelegate::checkForUpdates), call(&AppDelegate::quit)});
    for (UtilityPanel* window : {m_shell.rail.data(), m_shell.panel.data(), m_shell.liveAgent.data()}) {
        if (window) {
            window->addActions(m_menu.windowActions());
        }
    }
}

void AppDelegate::installMonitors()
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            applicationDidBecomeActive();
        } else if (state == Qt::ApplicationInactive && !std::exchange(m_closedKeyWindow, false)
                   && !platform::appHasKeyboardNow()) {
            // A click in another application takes the activation away; X11 reports no more of it. Closing
            // the conversation window that had the keyboard takes it away too, by a key or a click on the
            // window's own close button, until the panel has it: no click elsewhere, wherever the pointer rests.
            // Qt guesses the app inactive when its news of a window taking the keyboard comes late (the panel a
            // double tap opened, on a busy machine): the server tells whether the keyboard really went.
            dismissIfOutside(m_windows.pointerLocation());
        }
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window) {
            m_closedKeyWindow = false;
        }
    });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Each press reaches its QWindow once before the widgets inside it.
        const auto* press = static_cast<QMouseEvent*>(event);
        if (qobject_cast<QWindow*>(watched) && (press->button() == Qt::LeftButton || press->button() == Qt::RightButton)) {
            dismissIfOutside(m_windows.fromQtPoint(press->globalPosition()));
        }
        break;
    }
    case QEvent::Show:
    case QEvent::Hide:
        if (qobject_cast<QMenu*>(watched)) {
            const bool open = event->type() == QEvent::Show || anyMenuVisible();
            if (open && !m_hover.menuTracking()) {
                menuOpened();
            } else if (!open && m_hover.menuTracking()) {
                menuClosed();
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::shortcutFired()
{
    if (sessionLocked()) {
        return;
    }
    capture(QStringLiteral("shortcut_used"));
    m_model->setShowingUsage(false);
    if (m_model->isPanelVisible() && m_model->selectedTab() == PanelTab::agents) {
        hidePanel();
    } else {
        showPanel(PanelTab::agents);
    }
}

HerdrOutputView* AppDelegate::liveAgentView() const { return m_shell.liveView; }

std::optional<HerdrAgent> AppDelegate::selectedAgent() const
{
    return m_shell.liveView ? m_shell.liveView->agent() : std::nullopt;
}

QSystemTrayIcon* AppDelegate::statusItem() const { return m_menu.statusItem(); }

QRectF AppDelegate::notchFrameNow() const { return m_shell.notch ? m_shell.notch->frame() : QRectF(); }

int AppDelegate::primaryAgentCount() const { return static_cast<int>(m_model->agents().size()); }

SettingsWindow& AppDelegate::settingsWindow()
{
    if (!m_shell.settings) {
        m_shell.settings = std::make_unique<SettingsWindow>();
        QPointer<AppDelegate> self(this);
        m_shell.settings->openConnections = [self] {
            if (self) {
                self->showPanel(PanelTab::connections);
            }
        };
    }
    return *m_shell.settings;
}

OnboardingWindow& AppDelegate::onboardingWindow()
{
    if (!m_shell.onboarding) {
        m_shell.onboarding = std::make_unique<OnboardingWindow>(m_windows, Account::shared());
    }
    return *m_shell.onboarding;
}

void AppDelegate::openSettings() { settingsWindow().show(SettingsPane::general); }

// The window a window of the app's own stands in front of: the conversation window while it shows, else the
// rail, which shows while the app runs, else the panel.
QWidget* AppDelegate::frontWindow() const
{
    for (QWidget* window : {static_cast<QWidget*>(m_shell.liveAgent), static_cast<QWidget*>(m_shell.rail),
                            static_cast<QWidget*>(m_shell.panel)}) {
        if (window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

void AppDelegate::showWelcome()
{
    QPointer<AppDelegate> self(this);
    onboardingWindow().show(*m_model, [self] { return self ? self->notchFrameNow() : QRectF(); },
                            OnboardingStep::welcome);
}

void AppDelegate::checkForUpdates()
{
    Updates::shared().start();
    Updates::shared().checkForUpdates();
}

bool AppDelegate::listenForReopens(const QString& socket)
{
    // Later launches of this same file hand their reopen to this copy instead of ending it.
    auto* reopen = new ReopenServer(this);
    connect(reopen, &ReopenServer::reopenRequested, this, [this] { applicationShouldHandleReopen(true); });
    return reopen->listen(socket);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    (void)hasVisibleWindows;
    if (preference(PreferenceKeys::showInDock)) {
        MascotDock::advance();
    }
    showPanel(PanelTab::agents);
    return false;
}

void AppDelegate::applicationDidBecomeActive()
{
    if (m_activationRefresh.due(platform::now())) {
        m_model->refreshConnections();
    }
}

void AppDelegate::applicationWillTerminate() { m_quit->run(); }

void AppDelegate::quit() { m_quit->quitApplication(); }

void AppDelegate::capture(const QString& event, const QJsonObject& properties) { Analytics::capture(event, properties); }

void AppDelegate::selectAgent(const HerdrAgent& agent, bool markSeen)
{
    m_model->herdr().select(agent, markSeen);
}

void AppDelegate::stopSelectedOutput()
{
    m_model->herdr().stopSelectedOutput();
}
