// Edge windows: their geometry, the hover tick and the agents panel's reveal and hide.
#include "app/AppDelegate.h"

#include "app/EdgeGeometry.h"
#include "app/PanelAnimation.h"
#include "app/SkelbruneModel.h"
#include "app/UtilityPanel.h"
#include "hub/SkelbrunePreferences.h"
#include "platform/WindowSystem.h"
#include "settings/Updates.h"

#include <QApplication>
#include <QTimer>

namespace {

constexpr int hoverTickInterval = 1000 / 60;
constexpr platform::Millis notchAwayDelay{240};
constexpr platform::Millis railAwayDelay{140};
constexpr platform::Millis hoverPreviewDelay{90};
constexpr platform::Millis revealDuration{160};
constexpr platform::Millis hideDuration{100};
constexpr double revealSlide = 14;

using EdgeGeometry::contains;

QEasingCurve revealCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.25, 1.0), QPointF(1, 1));
    return curve;
}

EdgeGeometry::EdgeContent edgeContent(const SkelbruneModel& model)
{
    return {model.railAgentCount(), model.notchLightCount(),
            SkelbrunePreferences::shared().boolValue(QStringLiteral("settings.notchLights"), true),
            Updates::shared().pending().has_value()};
}

} // namespace

bool AppDelegate::reduceMotion() const { return m_windows.reduceMotion(); }

// MARK: geometry

void AppDelegate::positionWindows()
{
    const auto screen = m_windows.mainScreen();
    if (!screen) {
        return;
    }
    if (m_rail) {
        m_rail->setFrameOrigin(QPointF(EdgeGeometry::railLeft(screen->visibleFrame), m_rail->frame().y()));
    }
    resizeRail();
    layoutSelector();
    resizeNotch();
}

double AppDelegate::railCollapsedHeight() const { return EdgeGeometry::railCollapsedHeight(edgeContent(*m_model)); }

void AppDelegate::resizeRail()
{
    const auto screen = m_windows.mainScreen();
    if (!screen || !m_rail) {
        return;
    }
    m_rail->setFrame(EdgeGeometry::railFrame(m_rail->frame().x(), edgeContent(*m_model), screen->visibleFrame));
}

void AppDelegate::resizeNotch()
{
    const auto screen = m_windows.mainScreen();
    if (!m_notch || !screen) {
        return;
    }
    m_notch->setFrame(EdgeGeometry::notchFrame(edgeContent(*m_model), screen->frame, screen->visibleFrame));
}

std::optional<platform::Screen> AppDelegate::railScreen() const
{
    auto screen = m_windows.screenFor(m_rail->frame());
    return screen ? screen : m_windows.mainScreen();
}

void AppDelegate::layoutSelector()
{
    if (!m_panel || !m_rail) {
        return;
    }
    const auto screen = railScreen();
    if (!screen) {
        return;
    }
    const QRectF frame = EdgeGeometry::panelFrame(m_model->selectedTab(), m_model->selectorRowCount(), m_rail->frame(),
                                                  screen->visibleFrame);
    const double selector = EdgeGeometry::selectorWidth(frame.width());
    if (m_model->selectorWidth() != selector) {
        m_model->setSelectorWidth(selector);
    }
    m_panel->setFrame(frame);
}

void AppDelegate::positionAgentWindow(UtilityPanel& window)
{
    if (!m_rail || !m_panel) {
        return;
    }
    const auto screen = railScreen();
    if (!screen) {
        return;
    }
    window.setFrameOrigin(EdgeGeometry::agentWindowOrigin(window.frame().size(), m_panel->frame(), screen->visibleFrame));
}

void AppDelegate::resizeAgentWindow(bool collapsed)
{
    if (m_liveAgentWindow) {
        m_liveAgentWindow->setFrame(EdgeGeometry::agentWindowResized(m_liveAgentWindow->frame(), collapsed));
    }
}

// MARK: hover tick

void AppDelegate::startHoverTracking()
{
    if (isHoverTicking()) {
        return;
    }
    if (!m_hoverTimer) {
        m_hoverTimer = new QTimer(this);
        m_hoverTimer->setInterval(hoverTickInterval);
        m_hoverTimer->setTimerType(Qt::PreciseTimer);
        connect(m_hoverTimer, &QTimer::timeout, this, &AppDelegate::hoverTick);
    }
    m_hoverTimer->start();
}

bool AppDelegate::isHoverTicking() const { return m_hoverTimer && m_hoverTimer->isActive(); }

void AppDelegate::stopHoverTracking()
{
    if (m_hoverTimer) {
        m_hoverTimer->stop();
    }
}

void AppDelegate::hoverTick() { updateEdgeHover(m_windows.pointerLocation(), platform::now()); }

void AppDelegate::updateEdgeHover(QPointF mouse, const QDateTime& now)
{
    EdgeHover::Scene scene;
    if (m_notch) {
        scene.notch = m_notch->frame();
    }
    scene.rail = m_rail ? m_rail->frame() : QRectF();
    scene.panel = m_panel ? m_panel->frame() : QRectF();
    if (m_liveAgentWindow && m_liveAgentWindow->isOnScreen()) {
        scene.liveWindow = m_liveAgentWindow->frame();
    }
    scene.panelVisible = m_model->isPanelVisible();
    scene.panelIsKey = m_panel && m_panel->isKeyWindow();
    scene.liveWindowIsKey = m_liveAgentWindow && m_liveAgentWindow->isKeyWindow();
    scene.showingNewSession = m_model->showingNewSession();

    const EdgeHover::Step step = m_hover.tick(mouse, now, scene);
    if (step.stopTicking) {
        stopHoverTracking();
    }
    if (step.revealRail) {
        setRailRevealed(true);
    }
    if (step.closePreview) {
        closePreview();
    }
    if (step.hidePanel) {
        hidePanel();
    }
    if (step.hideRail) {
        setRailRevealed(false);
    }
}

void AppDelegate::closePreview()
{
    if (m_liveAgentWindow) {
        m_liveAgentWindow->orderOut();
    }
    stopSelectedOutput();
    m_hover.setLivePreview(false);
}

void AppDelegate::setRailRevealed(bool revealed)
{
    if (revealed == m_hover.railRevealed() || !m_rail || !m_notch) {
        return;
    }
    m_hover.setRailRevealed(revealed);
    const bool rm = reduceMotion();
    auto& clock = platform::Clock::shared();
    if (revealed) {
        startHoverTracking();
        m_rail->setAlphaValue(1);
        m_rail->orderFrontRegardless();
        m_rail->setIgnoresMouseEvents(false);
        clock.schedule(platform::Millis(0), this, [this] {
            if (m_hover.railRevealed()) {
                m_model->setRailExpanded(true);
                m_model->setNotchAway(true);
            }
        });
        clock.schedule(rm ? platform::Millis(0) : notchAwayDelay, this, [this] {
            if (m_hover.railRevealed() && m_notch) {
                m_notch->orderOut();
            }
        });
        return;
    }
    m_rail->setIgnoresMouseEvents(true);
    m_model->setRailExpanded(false);
    m_notch->orderFrontRegardless();
    clock.schedule(platform::Millis(0), this, [this] {
        if (!m_hover.railRevealed()) {
            m_model->setNotchAway(false);
        }
    });
    clock.schedule(rm ? platform::Millis(0) : railAwayDelay, this, [this] {
        if (!m_hover.railRevealed() && m_rail) {
            m_rail->orderOut();
        }
    });
}

// MARK: agents panel

void AppDelegate::revealPanel(bool hoverPreview)
{
    if (!m_panel) {
        return;
    }
    if (!m_model->isPanelVisible()) {
        capture(QStringLiteral("agents_list_opened"),
                {{QStringLiteral("how"), hoverPreview ? QStringLiteral("hover") : QStringLiteral("click")},
                 {QStringLiteral("agents"), primaryAgentCount()}});
    }
    layoutSelector();
    m_hover.setPanelOpenedByHover(hoverPreview);
    ++m_presentationVersion;
    const bool wasOnScreen = m_panel->isOnScreen();
    m_model->setPanelVisible(true);
    const QRectF target = m_panel->frame();
    const bool rm = reduceMotion();
    if (!wasOnScreen) {
        m_panel->setAlphaValue(0);
        if (!rm) {
            m_panel->setFrameOrigin(QPointF(target.x() + revealSlide, target.y()));
        }
    }
    if (hoverPreview) {
        m_panel->orderFrontRegardless();
    } else {
        m_panel->makeKeyAndOrderFront();
    }
    m_panelAnimation->run(target, 1, rm ? platform::Millis(0) : revealDuration, revealCurve());
}

void AppDelegate::hidePanel()
{
    cancelTask(m_liveHoverTask);
    if (m_hover.livePreview()) {
        if (m_liveAgentWindow) {
            m_liveAgentWindow->orderOut();
        }
        stopSelectedOutput();
        m_hover.setLivePreview(false);
    }
    if (m_model->showingNewSession() || !m_panel) {
        return;
    }
    cancelTask(m_hoverPreviewTask);
    m_hover.setPanelOpenedByHover(false);
    const int version = ++m_presentationVersion;
    m_model->setPanelVisible(false);
    m_panelAnimation->run(std::nullopt, 0, reduceMotion() ? platform::Millis(0) : hideDuration,
                          QEasingCurve(QEasingCurve::InOutQuad), [this, version] {
                              if (m_presentationVersion == version && !m_model->isPanelVisible() && m_panel) {
                                  m_panel->orderOut();
                              }
                          });
}

void AppDelegate::showPanel(PanelTab tab)
{
    cancelTask(m_hoverPreviewTask);
    if (!m_hover.panelOpenedByHover() && m_model->isPanelVisible() && m_model->selectedTab() == tab) {
        hidePanel();
        return;
    }
    m_model->setSelectedTab(tab);
    revealPanel(false);
}

void AppDelegate::scheduleHoverPreview(std::optional<PanelTab> tab)
{
    cancelTask(m_hoverPreviewTask);
    if (!tab || m_model->showingNewSession() || m_hover.menuTracking()) {
        return;
    }
    const bool visible = m_model->isPanelVisible();
    if (!visible && !SkelbrunePreferences::shared().boolValue(QStringLiteral("settings.openOnHover"))) {
        return;
    }
    if (visible) {
        if (m_model->selectedTab() != *tab) {
            m_model->setSelectedTab(*tab);
            layoutSelector();
        }
        return;
    }
    m_hoverPreviewTask = platform::Clock::shared().schedule(hoverPreviewDelay, this, [this, tab = *tab] {
        m_hoverPreviewTask.reset();
        if (m_hover.railRevealed() && !m_model->showingNewSession()) {
            m_model->setSelectedTab(tab);
            revealPanel(true);
        }
    });
}

void AppDelegate::dismissIfOutside(QPointF point)
{
    if (!m_model->isPanelVisible() || m_model->showingNewSession() || m_hover.menuTracking() || !m_panel || !m_rail) {
        return;
    }
    // A modal window or a sheet on the panel (a window-modal dialog) keeps the panel.
    if (QApplication::activeModalWidget()) {
        return;
    }
    if (contains(m_panel->frame(), point) || contains(m_rail->frame(), point)) {
        return;
    }
    if (m_liveAgentWindow && m_liveAgentWindow->isOnScreen() && contains(m_liveAgentWindow->frame(), point)) {
        return;
    }
    hidePanel();
}

void AppDelegate::toggleVisibility()
{
    if (m_model->showingNewSession()) {
        if (m_panel) {
            m_panel->makeKeyAndOrderFront();
        }
        return;
    }
    m_hover.setEdgeEnabled(!m_hover.edgeEnabled());
    if (m_hover.edgeEnabled()) {
        positionWindows();
        if (m_notch) {
            m_notch->orderFrontRegardless();
        }
        return;
    }
    setRailRevealed(false);
    if (m_rail) {
        m_rail->orderOut();
    }
    if (m_notch) {
        m_notch->orderOut();
    }
    hidePanel();
}

void AppDelegate::hide(double seconds)
{
    hidePanel();
    if (m_hover.edgeEnabled()) {
        toggleVisibility();
    }
    cancelTask(m_unhideTimer);
    m_unhideTimer = platform::Clock::shared().schedule(platform::Millis(qRound64(seconds * 1000)), this, [this] {
        m_unhideTimer.reset();
        if (!m_hover.edgeEnabled()) {
            toggleVisibility();
        }
    });
}

void AppDelegate::menuOpened() { m_hover.setMenuTracking(true); }

void AppDelegate::menuClosed() { m_hover.setMenuTracking(false); }
