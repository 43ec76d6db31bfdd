/*
 * Keeps a vertical column of surfaces in step with the model and the update service. Model signals
 * lead to refresh(), which feeds the lights button, and a change of the pending update leads to
 * followUpdate(), which swaps the update pill; both end in placeSurfaces(), which works out the
 * positions. A change that moves the column calls startSettling() first, so that the present
 * positions are recorded before they are overwritten, and the shared frame ticker then repeats
 * placeSurfaces() until the column has settled. Clicks and hovering leave through the callbacks
 * given to the constructor.
 */
#include "rail/RailView.h"

#include "pages/RailMorePill.h"
#include "platform/Clock.h"
#include "rail/RailEntrance.h"
#include "rail/RailLightsButton.h"
#include "rail/RailSurface.h"
#include "rail/RailUpdateButton.h"
#include "services/SkelbruneModel.h"
#include "services/Updates.h"
#include "ui/FrameTicker.h"
#include "ui/RailButton.h"
#include "ui/PointerRests.h"
#include "ui/RailTheme.h"
#include "ui/Spring.h"

#include <QEvent>
#include <QTextDocument>

#include <cmath>

namespace {

// The column's spring (response 0.26 s, damping 0.85): how far along it is `seconds` after a change.
double columnSpring(double seconds)
{
    return springStep(seconds, Theme::rail.columnResponse, Theme::rail.columnDamping);
}

} // namespace

// The "More" pill is given the members m_open and m_hover because the parameters have been moved
// from by then. Members are initialised in the order of their declaration, so both must stay
// declared before m_more.
RailView::RailView(SkelbruneModel& model, Updates& updates, std::function<void(PanelTab)> open,
                   std::function<void(std::optional<PanelTab>)> hover, QWidget* parent)
    : QWidget(parent), m_model(model), m_updates(updates), m_open(std::move(open)), m_hover(std::move(hover)),
      m_lights(new RailLightsButton), m_more(new RailMorePill(model, m_open, m_hover))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_lightsSurface = new RailSurface(QStringLiteral("lights"), m_lights, this);
    m_moreSurface = new RailSurface(QStringLiteral("more"), m_more, this);
    m_entrances = {new RailEntrance(*m_lightsSurface, 0, model.railExpanded()),
                   new RailEntrance(*m_moreSurface, 1, model.railExpanded())};

    // Tab reaches "More" and the pages it shows, as the pointer does; never a click.
    m_more->moreButton()->setFocusPolicy(Qt::TabFocus);
    for (QAbstractButton* page : m_more->pageButtons()) {
        page->setFocusPolicy(Qt::TabFocus);
    }
    m_lights->installEventFilter(this);
    connect(m_lights, &QAbstractButton::clicked, this, [this] {
        m_model.setShowingUsage(false);
        showAgents();
    });
    connect(&m_model, &SkelbruneModel::agentsChanged, this, &RailView::refresh);
    connect(&m_model, &SkelbruneModel::railExpandedChanged, this, &RailView::refresh);
    connect(&m_model, &SkelbruneModel::railExpandedChanged, this, &RailView::followExpansion);
    connect(&m_model, &SkelbruneModel::isPanelVisibleChanged, this, &RailView::refresh);
    connect(&m_model, &SkelbruneModel::selectedTabChanged, this, &RailView::refresh);
    connect(&m_model, &SkelbruneModel::showingUsageChanged, this, &RailView::refresh);
    connect(&m_updates, &Updates::pendingChanged, this, &RailView::followUpdate);
    // The signals report later changes, so the starting state is taken over by hand. m_built is
    // still false during these calls, which keeps a pill that is already waiting from playing its
    // arrival.
    refresh();
    followUpdate();
    m_built = true;
}

QList<RailSurface*> RailView::surfaces() const
{
    QList<RailSurface*> list;
    if (m_updateSurface) {
        list.append(m_updateSurface);
    }
    list << m_lightsSurface << m_moreSurface;
    return list;
}

void RailView::startSettling()
{
    if (FrameTicker::shared().reduceMotion()) {
        return;
    }
    m_settleFrom.clear();
    // Searching the children, rather than asking surfaces(), also records a pill on its way out,
    // which surfaces() no longer lists but placeSurfaces() still stacks.
    for (const RailSurface* surface : findChildren<RailSurface*>(QString(), Qt::FindDirectChildrenOnly)) {
        m_settleFrom.insert(surface, surface->y());
    }
    m_settleStart = platform::now();
    // A change in the middle of a settle keeps the running subscription and restarts the spring
    // from the places just recorded, so two subscriptions never run side by side.
    if (m_settling == 0) {
        m_settling = FrameTicker::shared().subscribe(Theme::rail.columnFrame, this, [this] { placeSurfaces(); });
    }
}

void RailView::placeSurfaces()
{
    const double seconds = m_settling ? double(m_settleStart.msecsTo(platform::now())) / 1000 : 0;
    const bool settled = seconds * 1000 >= double(Theme::rail.columnSettle.count());
    const double f = m_settling && !settled ? columnSpring(seconds) : 1;
    const QMargins room = RailSurface::shadowRoom();
    // The first surface starts higher than the inset by its shadow room, so that its visible edge
    // lands on the inset: with an inset of 10 and a room of 24, y starts at -14.
    int y = int(Theme::rail.inset) - room.top();
    QList<RailSurface*> stacked = surfaces();
    // The leaving pill keeps its place at the top until its exit ends; without this the surfaces
    // below would jump up under it.
    if (m_leaving) {
        stacked.prepend(m_leaving);
    }
    for (RailSurface* surface : std::as_const(stacked)) {
        const QSize size = surface->sizeHint();
        // A surface that has just come starts where it belongs (its entrance is its own).
        const int from = m_settleFrom.value(surface, y);
        // The spring moves between the recorded and the wanted y: from 100 to 160 with f at 0.5
        // gives 130. When nothing is settling f is 1, which places the surface at its target
        // directly.
        surface->setGeometry((width() - size.width()) / 2, qRound(from + (y - from) * f), size.width(), size.height());
        // Both shadow rooms are taken off so that neighbours overlap there: a surface 100 high
        // with rooms of 20 and 30 and a spacing of 8 moves y on by 58.
        y += size.height() - room.top() - room.bottom() + int(Theme::rail.spacing);
    }
    // The pass that finds the time used up has already placed everything with f at 1, so the
    // ticker can stop here without leaving a surface short of its target.
    if (settled && m_settling) {
        FrameTicker::shared().unsubscribe(m_settling);
        m_settling = 0;
        m_settleFrom.clear();
    }
}


void RailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSurfaces();
}

void RailView::refresh()
{
    m_lights->set(m_model.railAgents(), m_model.notchLightCount(), m_model.railExpanded());
    const QString summary = m_model.notchSummary();
    m_lights->setToolTip(Qt::convertFromPlainText(QStringLiteral("Agents · ") + summary, Qt::WhiteSpaceNoWrap));
    m_lights->setAccessibleName(QStringLiteral("Agents. ") + summary);
    m_lights->setSelected(m_model.isPanelVisible() && m_model.selectedTab() == PanelTab::agents && !m_model.showingUsage());
    m_lightsSurface->adjustSize();
    const qsizetype count = m_model.railAgents().size();
    // The count starts at -1, so the first refresh places the column without motion. Later a
    // changed count starts the spring, and it has to do so before placeSurfaces() moves anything.
    if (m_agentCount >= 0 && count != m_agentCount) {
        startSettling();
    }
    m_agentCount = count;
    placeSurfaces();
}

void RailView::followUpdate()
{
    const std::optional<QString>& pending = m_updates.pending();
    // Both can be true at once: when the pending version changes from "1.2" to "1.3", the old pill
    // goes and a new one comes in the same call. An unchanged version leaves both false and the
    // pill alone.
    const bool going = m_update && (!pending || m_update->version() != *pending);
    const bool coming = pending && (going || !m_update);
    if (!going && !coming) {
        placeSurfaces();
        return;
    }
    if (going) {
        // The pill shrinks and fades where it stood; the column closes up once it is gone.
        auto* entrance = static_cast<RailEntrance*>(m_updateSurface->graphicsEffect());
        // Taken out of the list before its surface is deleted, as followExpansion() would
        // otherwise reach an entrance that is gone.
        m_entrances.removeAll(entrance);
        QPointer<RailSurface> leaving = m_updateSurface;
        m_leaving = leaving;
        m_update->setEnabled(false);
        // By the time this runs another pill may be leaving, so m_leaving is cleared only if it
        // still names this one. The QPointer covers a surface destroyed before its exit ended.
        entrance->leave([this, leaving] {
            if (m_leaving == leaving) {
                m_leaving = nullptr;
            }
            if (leaving) {
                leaving->hide();
                leaving->deleteLater();  // its effect is the caller
            }
            startSettling();
            placeSurfaces();
        });
        m_updateSurface = nullptr;
        m_update = nullptr;
    }
    if (coming) {
        // Called before the new surface is made, so that surface has no recorded start and appears
        // at its own place while the others make room.
        startSettling();
        m_update = new RailUpdateButton(*pending, m_updates);
        m_updateSurface = new RailSurface(QStringLiteral("update"), m_update, this);
        auto* entrance = new RailEntrance(*m_updateSurface, 0, m_model.railExpanded());
        m_entrances.append(entrance);
        if (m_built) {
            entrance->arrive();  // not when the rail is first built with the pill
        }
        m_updateSurface->show();
    }
    placeSurfaces();
}

void RailView::followExpansion()
{
    for (RailEntrance* entrance : std::as_const(m_entrances)) {
        entrance->setExpanded(m_model.railExpanded());
    }
}

// `open` toggles: a click while the agent list is already shown must not close it.
// Also while the agents panel shows: the shell gives it the keyboard then, and never closes it.
void RailView::showAgents() { m_open(PanelTab::agents); }

// Entering the lights also drops the usage page, so hovering leads to the agent list. A Leave
// while the pointer still rests on the button does not end the hover. The event is passed on, so
// the button still handles it.
bool RailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lights && event->type() == QEvent::Enter) {
        m_model.setShowingUsage(false);
        m_hover(PanelTab::agents);
    } else if (watched == m_lights && event->type() == QEvent::Leave && !pointerRestsOn(*m_lights)) {
        m_hover(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}
