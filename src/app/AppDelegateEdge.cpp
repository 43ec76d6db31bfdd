// Edge windows: their geometry, the hover tick and the agents panel's reveal and hide.
#include "app/AppDelegate.h"

#include "app/EdgeGeometry.h"
#include "app/PanelAnimation.h"
#include "app/UtilityPanel.h"
#include "hub/HerdrClient.h"
#include "platform/SessionLock.h"
#include "platform/WindowSystem.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/SkelbruneView.h"
#include "services/SkelbruneModel.h"
#include "services/Updates.h"
#include "ui/FrameTicker.h"
#include "ui/SheetLayer.h"

#include <QApplication>

namespace {

// How long the notch window stays on screen once the rail starts to come out. Both away delays
// become 0 with reduced motion.
constexpr platform::Millis notchAwayDelay{240};
constexpr platform::Millis railAwayDelay{140};
// Applies only to opening a hidden panel. Switching tabs in a visible one does not wait.
constexpr platform::Millis hoverPreviewDelay{90};
constexpr platform::Millis revealDuration{160};
constexpr platform::Millis hideDuration{100};
// The panel starts this far to the right of its resting place and slides left: with a target x of
// 1000 it starts at 1014.
constexpr double revealSlide = 14;

using EdgeGeometry::contains;

QEasingCurve revealCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.25, 1.0), QPointF(1, 1));
    return curve;
}

// The rail and notch geometry both take their input from here, so their sizes follow the same
// counts and flags. The values are read at the call, so a change in any of them shows only after
// the next resize call.
EdgeGeometry::EdgeContent edgeContent(const SkelbruneModel& model)
{
    return {model.railAgentCount(), model.notchLightCount(),
            SkelbrunePreferences::shared().boolValue(PreferenceKeys::notchLights),
            Updates::shared().pending().has_value()};
}

// A sheet up on any page of `window` (a machine's removal question, the new-session form).
bool holdsSheet(const QWidget& window)
{
    // The search goes through all descendants. isVisibleTo ignores whether the window itself is
    // shown but sees hidden parents in between, so a sheet left on a page that is not showing does
    // not count.
    const auto layers = window.findChildren<SheetLayer*>();
    return std::any_of(layers.begin(), layers.end(),
                       [&window](const SheetLayer* layer) { return layer->current() && layer->isVisibleTo(&window); });
}

} // namespace

// Asked afresh at each use. Reduced motion shortens the delays and animations to 0 instead of
// skipping them, so the steps at their end still run.
bool AppDelegate::reduceMotion() const { return FrameTicker::shared().reduceMotion(); }

// MARK: geometry

void AppDelegate::positionWindows()
{
    const auto screen = m_windows.mainScreen();
    if (!screen) {
        return;
    }
    // The order matters from here on: resizeRail keeps the x set here, layoutSelector places the
    // panel from the rail's frame, and the conversation window is placed from the panel's.
    if (m_shell.rail) {
        m_shell.rail->setFrameOrigin(QPointF(EdgeGeometry::railLeft(screen->visibleFrame), m_shell.rail->frame().y()));
    }
    resizeRail();
    layoutSelector();
    resizeNotch();
    // The conversation window beside the panel fits the screen it now stands on.
    if (m_shell.liveAgent) {
        positionAgentWindow(*m_shell.liveAgent);
    }
}

double AppDelegate::railCollapsedHeight() const { return EdgeGeometry::railCollapsedHeight(edgeContent(*m_model)); }

void AppDelegate::resizeRail()
{
    const auto screen = m_windows.mainScreen();
    if (!screen || !m_shell.rail) {
        return;
    }
    m_shell.rail->setFrame(EdgeGeometry::railFrame(m_shell.rail->frame().x(), edgeContent(*m_model), screen->visibleFrame));
}

void AppDelegate::resizeNotch()
{
    const auto screen = m_windows.mainScreen();
    if (!m_shell.notch || !screen) {
        return;
    }
    m_shell.notch->setFrame(EdgeGeometry::notchFrame(edgeContent(*m_model), screen->frame, screen->visibleFrame));
}

std::optional<platform::Screen> AppDelegate::railScreen() const
{
    auto screen = m_windows.screenFor(m_shell.rail->frame());
    return screen ? screen : m_windows.mainScreen();
}

void AppDelegate::layoutSelector()
{
    if (!m_shell.panel || !m_shell.rail) {
        return;
    }
    const auto screen = railScreen();
    if (!screen) {
        return;
    }
    // The width comes first because the height of the error line and of the page are both measured
    // at that width.
    const double selector = EdgeGeometry::selectorWidth(EdgeGeometry::panelWidth(screen->visibleFrame));
    const double errorLine = AgentSelectorPanel::errorLineHeight(m_model->herdr().discoveryError(), selector);
    // Stays empty on any tab but the agents one, even while the usage flag is set. panelFrame then
    // gets only the tab and the row count to go by.
    std::optional<double> page;
    if (m_model->showingUsage() && m_model->selectedTab() == PanelTab::agents) {
        // The page shown measures itself; one is built for the measure only before it shows.
        const auto* view = qobject_cast<const SkelbruneView*>(m_shell.panel->content());
        // Content of another type gives null here, and so does a view whose selector or usage page
        // is not there yet. Each of these cases falls back to the static measure.
        const AgentSelectorPanel* shown = view ? view->selector() : nullptr;
        page = shown && shown->usagePage()
                   ? shown->panelHeight()
                   : AgentSelectorPanel::usagePanelHeight(m_model->herdr().providerUsage(), selector);
    } else if (m_model->selectedTab() == PanelTab::agents) {
        // The list is as tall as its rows and its group headers, which are not rows' height.
        page = AgentSelectorPanel::listPanelHeight(*m_model, selector);
    }
    const QRectF frame = EdgeGeometry::panelFrame(m_model->selectedTab(), m_model->selectorRowCount(), m_shell.rail->frame(),
                                                  screen->visibleFrame, errorLine, page);
    // Written only when it differs, and before the frame is set, so the model already holds the
    // new width when the panel changes size.
    if (m_model->selectorWidth() != selector) {
        m_model->setSelectorWidth(selector);
    }
    m_shell.panel->setFrame(frame);
}

void AppDelegate::positionAgentWindow(UtilityPanel& window)
{
    if (!m_shell.rail || !m_shell.panel) {
        return;
    }
    const auto screen = railScreen();
    if (!screen) {
        return;
    }
    const QSizeF size = EdgeGeometry::agentWindowSizeOn(screen->visibleFrame, m_shell.liveAgentCollapsed);
    // Beside where the panel comes to rest: opened while the panel slides in, nothing would move it after.
    const QRectF panel = m_shell.panelAnimation ? m_shell.panelAnimation->restingFrame() : m_shell.panel->frame();
    window.setFrame(QRectF(EdgeGeometry::agentWindowOrigin(size, panel, screen->visibleFrame), size));
}

void AppDelegate::resizeAgentWindow(bool collapsed)
{
    // Kept even when there is no window yet: positionAgentWindow reads it to choose the size when
    // one is placed later.
    m_shell.liveAgentCollapsed = collapsed;
    if (!m_shell.liveAgent) {
        return;
    }
    const QRectF frame = m_shell.liveAgent->frame();
    // The window's own screen is used, not the rail's, so a window moved to another display is
    // fitted to that one. With no screen at all, it is resized without bounds.
    auto screen = m_windows.screenFor(frame);
    if (!screen) {
        screen = m_windows.mainScreen();
    }
    m_shell.liveAgent->setFrame(screen ? EdgeGeometry::agentWindowResized(frame, collapsed, screen->visibleFrame)
                                       : EdgeGeometry::agentWindowResized(frame, collapsed));
}

// MARK: hover tick

void AppDelegate::startHoverTracking() { m_hoverTicker->start(); }

bool AppDelegate::isHoverTicking() const { return m_hoverTicker->isTicking(); }

void AppDelegate::stopHoverTracking() { m_hoverTicker->stop(); }

void AppDelegate::hoverTick() { updateEdgeHover(m_windows.pointerLocation(), platform::now()); }

void AppDelegate::updateEdgeHover(QPointF mouse, const QDateTime& now)
{
    // The pointer over a locker's prompt at the edge brings nothing out; the unlock starts the tick again.
    if (sessionLocked()) {
        stopHoverTracking();
        return;
    }
    EdgeHover::Scene scene;
    if (m_shell.notch) {
        scene.notch = m_shell.notch->frame();
    }
    scene.rail = m_shell.rail ? m_shell.rail->frame() : QRectF();
    scene.panel = m_shell.panel ? m_shell.panel->frame() : QRectF();
    // A window that is off screen still has its last frame, which must not count as a place the
    // pointer can rest on. The panel's frame is passed either way, with panelVisible beside it.
    if (m_shell.liveAgent && m_shell.liveAgent->isOnScreen()) {
        scene.liveWindow = m_shell.liveAgent->frame();
    }
    scene.panelVisible = m_model->isPanelVisible();
    scene.panelIsKey = m_shell.panel && m_shell.panel->isKeyWindow();
    scene.liveWindowIsKey = m_shell.liveAgent && m_shell.liveAgent->isKeyWindow();
    scene.showingNewSession = m_model->showingNewSession();

    const EdgeHover::Step step = m_hover.tick(mouse, now, scene);
    // Stopping comes first because revealing the rail starts the tick again: a step asking for
    // both leaves it running.
    if (step.stopTicking) {
        stopHoverTracking();
    }
    if (step.revealRail) {
        setRailRevealed(true);
    }
    // Before hidePanel, which closes a live preview too. With the flag cleared here, it skips that
    // part and the output is stopped once.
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
    if (m_shell.liveAgent) {
        m_shell.liveAgent->orderOut();
    }
    stopSelectedOutput();
    m_hover.setLivePreview(false);
}

// Swaps the notch for the rail or back. Only revealing is refused while the session is locked;
// hiding still goes through. The new state is stored before anything is scheduled, because the
// delayed steps check it when they run. If the rail is revealed and then hidden 100 ms later, the
// step due at 240 ms finds it hidden and leaves the notch on screen.
void AppDelegate::setRailRevealed(bool revealed)
{
    if (revealed == m_hover.railRevealed() || !m_shell.rail || !m_shell.notch || (revealed && sessionLocked())) {
        return;
    }
    m_hover.setRailRevealed(revealed);
    const bool rm = reduceMotion();
    auto& clock = platform::Clock::shared();
    if (revealed) {
        startHoverTracking();
        m_shell.rail->setAlphaValue(1);
        // Taking clicks before it maps: Qt waits for the server as it maps a window and sends what follows only
        // later, and a click that came meanwhile went through it to the window under it.
        m_shell.rail->setIgnoresMouseEvents(false);
        m_shell.rail->orderFrontRegardless();
        // Scheduled after the rail is ordered front, not run inline, so the state is checked again
        // in case the rail was hidden in between.
        clock.schedule(platform::Millis(0), this, [this] {
            if (m_hover.railRevealed()) {
                m_model->setRailExpanded(true);
                m_model->setNotchAway(true);
            }
        });
        clock.schedule(rm ? platform::Millis(0) : notchAwayDelay, this, [this] {
            if (m_hover.railRevealed() && m_shell.notch) {
                m_shell.notch->orderOut();
            }
        });
        return;
    }
    // Clicks pass through at once, although the rail window stays up for another 140 ms while it
    // collapses.
    m_shell.rail->setIgnoresMouseEvents(true);
    m_model->setRailExpanded(false);
    m_shell.notch->orderFrontRegardless();
    clock.schedule(platform::Millis(0), this, [this] {
        if (!m_hover.railRevealed()) {
            m_model->setNotchAway(false);
        }
    });
    clock.schedule(rm ? platform::Millis(0) : railAwayDelay, this, [this] {
        if (!m_hover.railRevealed() && m_shell.rail) {
            m_shell.rail->orderOut();
        }
    });
}

// MARK: agents panel

void AppDelegate::revealPanel(bool hoverPreview)
{
    if (!m_shell.panel || sessionLocked()) {
        return;
    }
    // Counts only the change from hidden to visible. A click that pins a panel already opened by
    // hover sends no second event.
    if (!m_model->isPanelVisible()) {
        capture(QStringLiteral("agents_list_opened"),
                {{QStringLiteral("how"), hoverPreview ? QStringLiteral("hover") : QStringLiteral("click")},
                 {QStringLiteral("agents"), primaryAgentCount()}});
    }
    // Must run before the frame is read below as the animation's target.
    layoutSelector();
    // A click on a panel opened by hover clears this flag, which is what turns the preview into a
    // pinned panel.
    m_hover.setPanelOpenedByHover(hoverPreview);
    // Outdates the end step of a hide still fading: if that hide took version 5, this makes it 6
    // and the old step no longer orders the panel out.
    ++m_shell.presentationVersion;
    const bool wasOnScreen = m_shell.panel->isOnScreen();
    m_model->setPanelVisible(true);
    const QRectF target = m_shell.panel->frame();
    const bool rm = reduceMotion();
    // A panel still fading out is on screen, so it keeps its present opacity and comes back from
    // there instead of blinking to 0.
    if (!wasOnScreen) {
        m_shell.panel->setAlphaValue(0);
        if (!rm) {
            m_shell.panel->setFrameOrigin(QPointF(target.x() + revealSlide, target.y()));
        }
    }
    // A hover preview comes forward without taking the keyboard from the application in use; a
    // click takes it.
    if (hoverPreview) {
        m_shell.panel->orderFrontRegardless();
    } else {
        m_shell.panel->makeKeyAndOrderFront();
    }
    m_shell.panelAnimation->run(target, 1, rm ? platform::Millis(0) : revealDuration, revealCurve());
}

void AppDelegate::hidePanel()
{
    m_liveHover.cancel();
    // A live preview closes even when the new-session form keeps the panel itself open below.
    if (m_hover.livePreview()) {
        if (m_shell.liveAgent) {
            m_shell.liveAgent->orderOut();
        }
        stopSelectedOutput();
        m_hover.setLivePreview(false);
    }
    if (m_model->showingNewSession() || !m_shell.panel) {
        return;
    }
    m_hoverPreview.cancel();
    m_hover.setPanelOpenedByHover(false);
    const int version = ++m_shell.presentationVersion;
    // The model says hidden from here on, while the window stays on screen until the fade ends.
    // Code that needs the window's real state asks isOnScreen.
    m_model->setPanelVisible(false);
    m_shell.panelAnimation->run(std::nullopt, 0, reduceMotion() ? platform::Millis(0) : hideDuration,
                                QEasingCurve(QEasingCurve::InOutQuad), [this, version] {
                                    if (m_shell.presentationVersion == version && !m_model->isPanelVisible()
                                        && m_shell.panel) {
                                        m_shell.panel->orderOut();
                                    }
                                });
}

// Acts as a toggle for the tab already showing, unless hover opened the panel: then the first call
// pins it and the next one hides it.
void AppDelegate::showPanel(PanelTab tab)
{
    m_hoverPreview.cancel();
    if (!m_hover.panelOpenedByHover() && m_model->isPanelVisible() && m_model->selectedTab() == tab) {
        hidePanel();
        return;
    }
    m_model->setSelectedTab(tab);
    revealPanel(false);
}

void AppDelegate::scheduleHoverPreview(std::optional<PanelTab> tab)
{
    m_hoverPreview.cancel();
    // No tab means there is nothing to preview, so the call only cancels the pending one.
    if (!tab || m_model->showingNewSession() || m_hover.menuTracking()) {
        return;
    }
    // The preference governs opening only. Once the panel is visible, hovering another tab
    // switches to it whatever the preference says.
    const bool visible = m_model->isPanelVisible();
    if (!visible && !SkelbrunePreferences::shared().boolValue(PreferenceKeys::openOnHover)) {
        return;
    }
    if (visible) {
        if (m_model->selectedTab() != *tab) {
            m_model->setSelectedTab(*tab);
            layoutSelector();
        }
        return;
    }
    m_hoverPreview.start(hoverPreviewDelay, this, [this, tab = *tab] {
        // Checked again because the rail may have gone back or the new-session form opened during
        // the 90 ms wait.
        if (m_hover.railRevealed() && !m_model->showingNewSession()) {
            m_model->setSelectedTab(tab);
            revealPanel(true);
        }
    });
}

void AppDelegate::dismissIfOutside(QPointF point)
{
    if (!m_model->isPanelVisible() || m_model->showingNewSession() || m_hover.menuTracking() || !m_shell.panel || !m_shell.rail) {
        return;
    }
    // A modal window or a sheet on the panel (a window-modal dialog or one of its sheet layers) keeps the panel.
    if (QApplication::activeModalWidget() || holdsSheet(*m_shell.panel)) {
        return;
    }
    // The rail counts as inside. Were the panel hidden here first, a showPanel for the same tab
    // right after would open it again instead of closing it.
    if (contains(m_shell.panel->frame(), point) || contains(m_shell.rail->frame(), point)) {
        return;
    }
    if (m_shell.liveAgent && m_shell.liveAgent->isOnScreen() && contains(m_shell.liveAgent->frame(), point)) {
        return;
    }
    hidePanel();
}

void AppDelegate::toggleVisibility()
{
    // The new-session form is never hidden by the toggle; the panel holding it is brought forward
    // and the edge stays as it was.
    if (m_model->showingNewSession()) {
        if (m_shell.panel && !sessionLocked()) {
            m_shell.panel->makeKeyAndOrderFront();
        }
        return;
    }
    m_hover.setEdgeEnabled(!m_hover.edgeEnabled());
    if (m_hover.edgeEnabled()) {
        positionWindows();
        // Switched on while the session is locked (the end of "Hide for…"), it shows once it is unlocked.
        if (m_shell.notch && !sessionLocked()) {
            m_shell.notch->orderFrontRegardless();
        }
        return;
    }
    // Retracting the rail brings the notch to the front, so the notch has to be ordered out after
    // this call. The rail is ordered out directly, without waiting for its delayed step.
    setRailRevealed(false);
    if (m_shell.rail) {
        m_shell.rail->orderOut();
    }
    if (m_shell.notch) {
        m_shell.notch->orderOut();
    }
    hidePanel();
}

void AppDelegate::hide(double seconds)
{
    hidePanel();
    // Toggling an edge that is already off would switch it on, so then only the timer is set.
    if (m_hover.edgeEnabled()) {
        toggleVisibility();
    }
    // Rounded to whole milliseconds: 1.5 seconds gives 1500.
    m_unhide.start(platform::Millis(qRound64(seconds * 1000)), this, [this] {
        // The edge may have been switched on by hand before the time ran out, and toggling then
        // would hide it.
        if (!m_hover.edgeEnabled()) {
            toggleVisibility();
        }
    });
}

bool AppDelegate::sessionLocked() const { return m_windows.sessionLock().locked(); }

// Locked, the hover tick stops; unlocked, the edge is as it was left, or as "Hide for…" ending meanwhile left it,
// and the tick looks at the pointer again.
void AppDelegate::sessionLockChanged(bool locked)
{
    if (locked) {
        stopHoverTracking();
        return;
    }
    if (!m_hover.edgeEnabled()) {
        return;
    }
    // With the rail out, the notch is meant to be away, so it is brought back only when the rail
    // is in.
    if (!m_hover.railRevealed() && m_shell.notch && !m_shell.notch->isOnScreen()) {
        m_shell.notch->orderFrontRegardless();
    }
    startHoverTracking();
}

// A plain flag, not a count, so one menuClosed ends it however many menus opened. While it is set,
// no hover preview is scheduled and a click outside does not dismiss the panel.
void AppDelegate::menuOpened() { m_hover.setMenuTracking(true); }

void AppDelegate::menuClosed() { m_hover.setMenuTracking(false); }
