/*
 * Decides on each tick whether the rail comes out and whether the rail, panel or preview goes
 * back. While the rail is hidden, only the notch matters; once it is out, each tick checks the
 * preview first and then the departure of the whole group. The waits are start times kept between
 * ticks and cleared when the pointer returns. A Step is only a request: the rail's state changes
 * when the shell calls setRailRevealed, and until then a finished wait keeps giving the same
 * answer.
 */
#include "app/EdgeHover.h"

#include "app/EdgeGeometry.h"

namespace {

QRectF grown(const QRectF& rect, QPointF by) { return rect.adjusted(-by.x(), -by.y(), by.x(), by.y()); }

// Starts the wait at `now` when it has not started, and tells whether `wait` has passed since.
bool waited(std::optional<QDateTime>& since, const QDateTime& now, platform::Millis wait)
{
    // The first call only notes the time, so with ticks 16 ms apart a wait of 60 ms ends on the
    // fifth, at 64 ms.
    if (!since) {
        since = now;
    }
    return since->msecsTo(now) >= wait.count();
}

} // namespace

EdgeHover::Step EdgeHover::tick(QPointF mouse, const QDateTime& now, const Scene& scene)
{
    Step step;
    if (!m_edgeEnabled || !scene.notch) {
        step.stopTicking = true;
        return step;
    }
    const bool overNotch = EdgeGeometry::contains(*scene.notch, mouse);
    if (!m_railRevealed) {
        if (!overNotch) {
            m_hoverStarted.reset();
            step.stopTicking = true;
            return step;
        }
        step.revealRail = waited(m_hoverStarted, now, revealDwell);
        return step;
    }

    const bool insideLive = scene.liveWindow && EdgeGeometry::contains(grown(*scene.liveWindow, windowMargin), mouse);
    // A preview the user clicked into is an ordinary conversation now.
    if (m_livePreview && scene.liveWindowIsKey) {
        m_livePreview = false;
        m_panelOpenedByHover = false;
    }
    step.closePreview = m_livePreview && leftPreview(mouse, insideLive, scene, now);

    const bool overRail = EdgeGeometry::contains(grown(scene.rail, railMargin), mouse) || overNotch;
    const bool overPanel = scene.panelVisible && EdgeGeometry::contains(grown(scene.panel, windowMargin), mouse);
    if (m_panelOpenedByHover && scene.panelIsKey) {
        m_panelOpenedByHover = false;
    }
    // A visible panel that hover did not open, or that has since become key, holds the rail
    // wherever the pointer is.
    if (overRail || overPanel || insideLive || (scene.panelVisible && !m_panelOpenedByHover) || scene.showingNewSession
        || m_menuTracking) {
        m_departureStarted.reset();
        return step;
    }
    if (!waited(m_departureStarted, now, departureDelay)) {
        return step;
    }
    step.hidePanel = m_panelOpenedByHover;
    step.hideRail = true;
    return step;
}

bool EdgeHover::leftPreview(QPointF mouse, bool insideLive, const Scene& scene, const QDateTime& now)
{
    // The rail is not in this test, so a pointer resting on the rail alone lets the preview close.
    if (insideLive || EdgeGeometry::contains(grown(scene.panel, windowMargin), mouse) || m_menuTracking) {
        m_liveDeparture.reset();
        return false;
    }
    return waited(m_liveDeparture, now, departureDelay);
}

void EdgeHover::setRailRevealed(bool revealed)
{
    m_railRevealed = revealed;
    m_hoverStarted.reset();
    m_departureStarted.reset();
}

void EdgeHover::setMenuTracking(bool tracking)
{
    m_menuTracking = tracking;
    // tick clears this wait while a menu is open; clearing it here covers a menu that opens and
    // closes between two ticks.
    if (!tracking) {
        m_departureStarted.reset();
    }
}

void EdgeHover::setLivePreview(bool preview)
{
    m_livePreview = preview;
    // A start time left from an earlier preview would otherwise close the new one on its first
    // tick outside.
    m_liveDeparture.reset();
}
