#include "app/AppDelegate.h"

#include "app/Account.h"
#include "app/EdgeGeometry.h"
#include "app/Analytics.h"
#include "app/PanelAnimation.h"
#include "app/SingleCopy.h"
#include "app/SkelbruneModel.h"
#include "app/UtilityPanel.h"
#include "conversation/HerdrOutputView.h"
#include "bridges/ClaudePermissionServerInterface.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "hub/HerdrClient.h"
#include "hub/SkelbrunePreferences.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowSystem.h"
#include "rail/EdgeNotchView.h"
#include "rail/FrameTicker.h"
#include "rail/MascotDock.h"
#include "rail/RailView.h"
#include "rail/SkelbruneView.h"
#include "settings/AgentAlerts.h"
#include "settings/SettingsWindow.h"
#include "settings/Updates.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

constexpr platform::Millis appOpenedDelay{8000};
constexpr qint64 connectionCheckInterval = 60'000;
constexpr int agentsTab = 0;
constexpr int connectionsTab = 2;

bool preference(const char* key) { return SkelbrunePreferences::shared().boolValue(QLatin1String(key)); }

// "square.stack.3d.up": three stacked layers, drawn since the tray needs a plain picture.
QIcon statusIcon()
{
    constexpr int size = 64;
    constexpr double stroke = 5;
    constexpr double halfWidth = 24;
    constexpr double halfHeight = 12;
    constexpr double layerStep = 10;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int layer = 2; layer >= 0; --layer) {
        const QPointF centre(size / 2.0, size / 2.0 - layerStep + layer * layerStep);
        QPainterPath diamond;
        diamond.moveTo(centre.x(), centre.y() - halfHeight);
        diamond.lineTo(centre.x() + halfWidth, centre.y());
        diamond.lineTo(centre.x(), centre.y() + halfHeight);
        diamond.lineTo(centre.x() - halfWidth, centre.y());
        diamond.closeSubpath();
        painter.fillPath(diamond, QColor(40, 40, 48));
        painter.drawPath(diamond);
    }
    return QIcon(pixmap);
}

// Sends an Edit command to the widget that has the keyboard, as a menu item without a target does.
void sendToFocus(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0) {
        QMetaObject::invokeMethod(focus, slot);
    }
}

bool anyMenuVisible()
{
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return w->isVisible() && qobject_cast<const QMenu*>(w); });
}

} // namespace

AppDelegate::AppDelegate(QStringList arguments, platform::WindowSystem& windows, QObject* parent)
    : AppDelegate(std::move(arguments), windows, HerdrClient::Services{}, parent)
{
}

AppDelegate::AppDelegate(QStringList arguments, platform::WindowSystem& windows, HerdrClient::Services services,
                         QObject* parent)
    : QObject(parent), m_arguments(std::move(arguments)), m_windows(windows), m_testRun(isTestRun(m_arguments)),
      m_fixture(SkelbrunePreferences::isFixture()), m_model(new SkelbruneModel(true, std::move(services), this))
{
    // The views' animations read Reduce Motion from this window system.
    FrameTicker::shared().setWindowSystem(&m_windows);
}

AppDelegate::~AppDelegate()
{
    for (UtilityPanel* window : {m_rail.data(), m_panel.data(), m_notch.data(), m_liveAgentWindow.data()}) {
        delete window;
    }
}

bool AppDelegate::isTestRun(const QStringList& arguments)
{
    return arguments.size() >= 2
        && std::any_of(arguments.begin() + 1, arguments.end(), [](const QString& a) { return a.startsWith(QLatin1String("--")); });
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched) {
        return;
    }
    m_launched = true;
    const MouseInput input = m_fixture ? MouseInput::ignored : MouseInput::accepted;
    // Linux has no accessory/regular activation policy: the edge windows never show in a task bar.
    if (!m_testRun) {
        SingleCopy::quitOtherCopies();
    }
    if (!m_testRun && !m_fixture) {
        Updates::shared().start();
    }
    if (preference("settings.showInDock") && !m_fixture) {
        MascotDock::advance();
    }
    installStatusItem();

    m_rail = new UtilityPanel(m_windows, EdgeGeometry::railSize, input);
    m_panel = new UtilityPanel(m_windows, EdgeGeometry::panelSize, input);
    m_panelAnimation = new PanelAnimation(*m_panel, this);
    QPointer<AppDelegate> self(this);
    m_panel->setContent(new SkelbruneView(*m_model, [self] {
        if (self) {
            self->hidePanel();
        }
    }));
    m_rail->setContent(new RailView(
        *m_model, Updates::shared(),
        [self](int tab) {
            if (self) {
                self->showPanel(tab);
            }
        },
        [self](std::optional<int> tab) {
            if (self) {
                self->scheduleHoverPreview(tab);
            }
        }));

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
    SettingsWindow::shared().openConnections = [self] {
        if (self) {
            self->showPanel(connectionsTab);
        }
    };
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
    if (preference("settings.notifyNeedsYou") || preference("settings.notifyDone")) {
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
    m_model->onShowPanel = [self](int tab) {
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

    m_notch = new UtilityPanel(m_windows, EdgeGeometry::notchSize, input);
    m_notch->setContent(new EdgeNotchView(
        *m_model,
        [self] {
            if (self) {
                self->showPanel(agentsTab);
            }
        },
        Updates::shared()));
    positionWindows();
    m_notch->orderFrontRegardless();

    connect(&m_windows, &platform::WindowSystem::screensChanged, this, &AppDelegate::screenChanged);
    m_notchTracker.entered = [self] {
        if (self) {
            self->startHoverTracking();
        }
    };
    m_notchTracker.track(*m_notch);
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
    if (!m_fixture && !preference("onboarding.done") && !m_testRun) {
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
    m_statusItem = new QSystemTrayIcon(statusIcon(), this);
    m_statusItem->setToolTip(QStringLiteral("Skelbrune"));
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            toggleVisibility();
        }
    });
    m_statusItem->show();
}

void AppDelegate::installMenu()
{
    m_mainMenu = std::make_unique<QMenu>();
    QMenu& app = *m_mainMenu;
    QAction* settings = app.addAction(QStringLiteral("Settings…"), this, &AppDelegate::openSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    app.addAction(QStringLiteral("Welcome Tour…"), this, &AppDelegate::showWelcome);
    if (Updates::hasSigningKey()) {
        app.addAction(QStringLiteral("Check for Updates…"), this, &AppDelegate::checkForUpdates);
    }
    app.addSeparator();
    QAction* quit = app.addAction(QStringLiteral("Quit Skelbrune"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = app.addMenu(QStringLiteral("Edit"));
    const struct {
        const char* title;
        const char* slot;
        QKeySequence keys;
    } editItems[] = {
        {"Undo", "undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Redo", "redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {nullptr, nullptr, {}},
        {"Cut", "cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Copy", "copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Paste", "paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Select All", "selectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const auto& item : editItems) {
        if (!item.title) {
            edit->addSeparator();
            continue;
        }
        QAction* action = edit->addAction(QString::fromLatin1(item.title), [slot = item.slot] { sendToFocus(slot); });
        // Text fields take these keys themselves; the menu only shows them.
        action->setShortcut(item.keys);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    // Settings and Quit answer their keys in the edge windows that can take the keyboard.
    m_windowActions = {settings, quit};
    for (UtilityPanel* window : {m_rail.data(), m_panel.data(), m_liveAgentWindow.data()}) {
        if (window) {
            window->addActions(m_windowActions);
        }
    }
    if (m_statusItem) {
        m_statusItem->setContextMenu(m_mainMenu.get());
    }
}

void AppDelegate::installMonitors()
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            applicationDidBecomeActive();
        } else if (state == Qt::ApplicationInactive) {
            // A click in another application takes the activation away; X11 reports no more of it.
            // Closing the key conversation window takes it away too, with the pointer still on the
            // window's close button: that is a click in our own window, which keeps the panel.
            const QPointF pointer = m_windows.pointerLocation();
            if (!m_liveAgentWindow || !m_liveAgentWindow->frame().contains(pointer)) {
                dismissIfOutside(pointer);
            }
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
            if (open && !m_menuTracking) {
                menuOpened();
            } else if (!open && m_menuTracking) {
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
    capture(QStringLiteral("shortcut_used"));
    m_model->setShowingUsage(false);
    if (m_model->isPanelVisible() && m_model->selectedTab() == agentsTab) {
        hidePanel();
    } else {
        showPanel(agentsTab);
    }
}

HerdrOutputView* AppDelegate::liveAgentView() const { return m_liveView; }

QSystemTrayIcon* AppDelegate::statusItem() const { return m_statusItem; }

void AppDelegate::cancelTask(std::optional<platform::Clock::Ticket>& task)
{
    if (task) {
        platform::Clock::shared().cancel(*task);
        task.reset();
    }
}

QRectF AppDelegate::notchFrameNow() const { return m_notch ? m_notch->frame() : QRectF(); }

int AppDelegate::primaryAgentCount() const { return static_cast<int>(m_model->agents().size()); }

void AppDelegate::openSettings() { SettingsWindow::shared().show(0); }

void AppDelegate::showWelcome()
{
    OnboardingWindow* tour = OnboardingWindow::shared();
    if (!tour) {
        return;
    }
    QPointer<AppDelegate> self(this);
    tour->show(*m_model, [self] { return self ? self->notchFrameNow() : QRectF(); }, OnboardingStep::welcome);
}

void AppDelegate::checkForUpdates()
{
    Updates::shared().start();
    Updates::shared().checkForUpdates();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    (void)hasVisibleWindows;
    if (preference("settings.showInDock")) {
        MascotDock::advance();
    }
    showPanel(agentsTab);
    return false;
}

void AppDelegate::applicationDidBecomeActive()
{
    const QDateTime now = platform::now();
    if (m_lastConnectionCheck.isValid() && m_lastConnectionCheck.msecsTo(now) <= connectionCheckInterval) {
        return;
    }
    m_lastConnectionCheck = now;
    m_model->refreshConnections();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    constexpr qint64 msecsPerMinute = 60'000;
    const qint64 minutes = Analytics::launched().msecsTo(QDateTime::currentDateTimeUtc()) / msecsPerMinute;
    capture(QStringLiteral("app_quit"), {{QStringLiteral("session_minutes"), minutes}});
    Analytics::flush(Analytics::FlushMode::atQuit);
    HerdrClient& herdr = m_model->herdr();
    herdr.codexRequests().stop();
    herdr.claudePermissions().stop();
    herdr.disconnect(HerdrClient::Reconnect::keep);
}

void AppDelegate::capture(const QString& event, const QJsonObject& properties) { Analytics::capture(event, properties); }

void AppDelegate::selectAgent(const HerdrAgent& agent, bool markSeen)
{
    m_model->herdr().select(agent, markSeen);
    m_selectedAgent = agent;
    if (m_liveView) {
        m_liveView->showAgent(agent);
    }
}

void AppDelegate::stopSelectedOutput()
{
    m_model->herdr().stopSelectedOutput();
}
