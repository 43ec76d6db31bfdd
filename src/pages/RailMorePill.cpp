/*
 * Unfolds four page buttons above a "More" button, for the pointer or for the keys. The pointer
 * entering opens the group at once; leaving starts a short wait that folds it unless the pill
 * holds the keys. setExpanded() keeps the state and starts the Entrance animation, and a second
 * ticket hides the group when the fade is over. For the keys, takeKeys() puts a ring on a button
 * and passKey() moves it, opens a page or gives the keys back. Signals from the model light the
 * button of the page on show and fold the pill when the rail slides away.
 */
#include "pages/RailMorePill.h"

#include "pages/PagesTheme.h"
#include "services/SkelbruneModel.h"
#include "ui/FrameTicker.h"
#include "ui/PointerRests.h"
#include "ui/PictureEffect.h"
#include "ui/RailButton.h"
#include "ui/Spring.h"
#include "ui/Transition.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

// How the page buttons come and go: in, scaling up from 0.6 at their bottom edge while fading in; out,
// fading only.
class RailMorePill::Entrance final : public PictureEffect {
public:
    explicit Entrance(QWidget& group) : PictureEffect(group), m_group(group) {}

    void enter()
    {
        m_entering = true;
        wake();
        QEasingCurve spring;
        // QEasingCurve takes a plain function here, which cannot capture values, so the spring's
        // numbers are template arguments.
        spring.setCustomType(springEasing<PagesTheme::morePill.springResponse, PagesTheme::morePill.springDamping,
                                          PagesTheme::morePill.spring.count()>);
        m_progress.animateTo(1, PagesTheme::morePill.spring, spring, m_group);
    }
    void leave()
    {
        // Holds scale() at 1, so the way out is a fade without shrinking.
        m_entering = false;
        wake();
        m_progress.animateTo(0, PagesTheme::morePill.fade, QEasingCurve(QEasingCurve::InQuad), m_group);
    }
    void jump(double value)
    {
        m_progress.jumpTo(value);
        wake();
    }

    [[nodiscard]] double opacity() const { return std::clamp(m_progress.value(), 0.0, 1.0); }
    [[nodiscard]] double scale() const
    {
        if (!m_entering || FrameTicker::shared().reduceMotion()) {
            return 1;
        }
        // Progress 0.5 gives 0.6 + 0.4 * 0.5 = 0.8. Unlike the opacity this is not clamped, so a
        // spring that overshoots to 1.02 draws the buttons at 1.008 of their size.
        return PagesTheme::morePill.hiddenScale + (1 - PagesTheme::morePill.hiddenScale) * m_progress.value();
    }

protected:
    [[nodiscard]] bool atRest() const override { return !m_progress.isRunning() && opacity() == 1 && scale() == 1; }

    void paint(QPainter& painter, const QPixmap& picture, QPoint offset) override
    {
        const double shown = opacity();
        if (shown <= 0) {
            return;
        }
        const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
        // Moving the origin to the middle of the bottom edge before scaling, and back after, keeps
        // that edge in place: at scale 0.8 a group 200 high has its top 40 lower.
        const QPointF anchor(box.center().x(), box.bottom());
        painter.setOpacity(painter.opacity() * shown);
        painter.translate(anchor);
        painter.scale(scale(), scale());
        painter.translate(-anchor);
        painter.drawPixmap(offset, picture);
    }

private:
    QWidget& m_group;
    bool m_entering = true;
    Transition m_progress;
};

// The entrance is built on *m_group, so m_group has to be declared before m_entrance in the class.
RailMorePill::RailMorePill(SkelbruneModel& model, std::function<void(PanelTab)> open,
                           std::function<void(std::optional<PanelTab>)> hover, QWidget* parent)
    : QWidget(parent), m_model(model), m_open(std::move(open)), m_hover(std::move(hover)), m_group(new QWidget(this)),
      m_entrance(new Entrance(*m_group))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* pages = new QVBoxLayout(m_group);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    // The order of these calls fixes the indexes in m_pages: 0 usage, 1 notes, 2 machines, 3
    // settings. followModel() and openByKeys() rely on it, so a page added or moved here must
    // change there too.
    const auto page = [&](const char* symbol, const char* title, std::function<void()> action) {
        auto* button = new RailButton(QString::fromLatin1(symbol), QString::fromLatin1(title), false, std::move(action));
        pages->addWidget(button, 0, Qt::AlignHCenter);
        m_pages.append(button);
    };
    page("gauge.with.dots.needle.67percent", "Usage", [this] {
        // Usage has no tab of its own: it is the agents tab with this flag set, so the flag is set
        // before the tab opens.
        m_model.setShowingUsage(true);
        m_open(PanelTab::agents);
    });
    page("note.text", "Notes", [this] { m_open(PanelTab::notes); });
    page("dot.radiowaves.left.and.right", "Machines", [this] { m_open(PanelTab::machines); });
    page("gearshape", "Settings", [this] { m_open(PanelTab::settings); });
    // Only the usage button answers to hovering by itself, and its enter and leave events are
    // caught in eventFilter().
    m_pages.first()->installEventFilter(this);
    m_more = new RailButton(QStringLiteral("ellipsis"), QStringLiteral("More"), false, [this] { setExpanded(!m_expanded); });
    column->addWidget(m_group, 0, Qt::AlignHCenter);
    column->addWidget(m_more, 0, Qt::AlignHCenter);
    // Starts folded, matching the entrance's progress of 0; an explicit hide also keeps the group
    // from appearing when the pill is first shown.
    m_group->hide();
    m_entrance->jump(0);

    connect(&m_model, &SkelbruneModel::isPanelVisibleChanged, this, &RailMorePill::followModel);
    connect(&m_model, &SkelbruneModel::selectedTabChanged, this, &RailMorePill::followModel);
    connect(&m_model, &SkelbruneModel::showingUsageChanged, this, &RailMorePill::followModel);
    connect(&m_model, &SkelbruneModel::railExpandedChanged, this, &RailMorePill::followRail);
    // Lights the button for the state the model already has, as the signals only tell of later
    // changes.
    followModel();
}

RailMorePill::~RailMorePill()
{
    cancelCollapse();
    if (m_hideTicket) {
        platform::Clock::shared().cancel(*m_hideTicket);
    }
}

void RailMorePill::setExpanded(bool expanded)
{
    if (expanded == m_expanded) {
        return;
    }
    m_expanded = expanded;
    m_more->setActive(expanded);
    // A group opened again during its 200 ms fade would otherwise be hidden by the earlier ticket
    // while m_expanded is true.
    if (m_hideTicket) {
        platform::Clock::shared().cancel(*m_hideTicket);
        m_hideTicket.reset();
    }
    const bool reduceMotion = FrameTicker::shared().reduceMotion();
    if (expanded) {
        m_group->show();
        if (reduceMotion) {
            m_entrance->jump(1);
        } else {
            m_entrance->enter();
        }
        return;
    }
    if (reduceMotion) {
        m_entrance->jump(0);
        m_group->hide();
        return;
    }
    // The buttons keep their room while they fade.
    m_entrance->leave();
    m_hideTicket = platform::Clock::shared().schedule(PagesTheme::morePill.fade, this, [this] {
        m_hideTicket.reset();
        m_group->hide();
    });
}

double RailMorePill::groupScale() const { return m_entrance->scale(); }

double RailMorePill::groupOpacity() const { return m_group->isHidden() ? 0 : m_entrance->opacity(); }

void RailMorePill::cancelCollapse()
{
    if (m_collapseTicket) {
        platform::Clock::shared().cancel(*m_collapseTicket);
        m_collapseTicket.reset();
    }
}

void RailMorePill::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Needed even when the pill is open: setExpanded(true) then returns early, and the waiting
    // ticket would fold the pill under the pointer.
    cancelCollapse();
    setExpanded(true);
}

void RailMorePill::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // A leave event that comes while the pointer still rests on the pill starts no collapse.
    if (pointerRestsOn(*this)) {
        return;
    }
    // Keeps one collapse waiting at most; a ticket overwritten here could no longer be cancelled.
    cancelCollapse();
    m_collapseTicket = platform::Clock::shared().schedule(PagesTheme::morePill.collapseDelay, this, [this] {
        m_collapseTicket.reset();
        // Asked when the wait ends, not when it starts. If the keys hold the pill open, dropKeys()
        // folds it later.
        if (!holdsKeys()) {  // the keys keep it open
            setExpanded(false);
        }
    });
}

bool RailMorePill::eventFilter(QObject* watched, QEvent* event)
{
    // Hovering the usage button switches the model to usage and reports the agents tab; leaving it
    // reports no tab but does not reset the flag. The event is passed on, so the button still gets
    // it.
    if (watched == m_pages.first() && event->type() == QEvent::Enter) {
        m_model.setShowingUsage(true);
        m_hover(PanelTab::agents);
    } else if (watched == m_pages.first() && event->type() == QEvent::Leave && !pointerRestsOn(*m_pages.first())) {
        m_hover(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}

void RailMorePill::followModel()
{
    const bool visible = m_model.isPanelVisible();
    const PanelTab tab = m_model.selectedTab();
    // With the agents tab on its list instead of usage, none of the four buttons is lit.
    m_pages.at(0)->setActive(visible && tab == PanelTab::agents && m_model.showingUsage());
    m_pages.at(1)->setActive(visible && tab == PanelTab::notes);
    m_pages.at(2)->setActive(visible && tab == PanelTab::machines);
    m_pages.at(3)->setActive(visible && tab == PanelTab::settings);
}

// A rail that slides away takes the pill's buttons with it, without animation; a pending collapse then
// finds nothing to do.
void RailMorePill::followRail()
{
    if (m_model.railExpanded() || !m_expanded) {
        return;
    }
    // The ring is cleared directly because dropKeys() would start the fade, or leave the pill open
    // under the pointer.
    if (holdsKeys()) {
        ring(nullptr);
        emit keysGivenBack(false);
    }
    m_expanded = false;
    m_more->setActive(false);
    if (m_hideTicket) {
        platform::Clock::shared().cancel(*m_hideTicket);
        m_hideTicket.reset();
    }
    m_entrance->jump(0);
    m_group->hide();
}

// ---- The keys of the window beside the rail ----

// A page opens where the keys come from, and takes them. The keys come from the panel, so it is on screen:
// where it shows the page already, the keys go back to it (a click there would hide the panel), and the
// usage page takes the list's place at once.
void RailMorePill::openByKeys(int page)
{
    constexpr PanelTab tabs[] = {PanelTab::agents, PanelTab::notes, PanelTab::machines, PanelTab::settings};
    const PanelTab tab = tabs[page];
    // Read before dropKeys() and m_open() run, so that it describes the panel as it was when the
    // key was pressed.
    const bool onTab = m_model.isPanelVisible() && m_model.selectedTab() == tab;
    dropKeys();
    if (page == 0) {
        m_model.setShowingUsage(true);
    }
    // From the agents list, page 0 needs only the flag set above: the tab is neither opened again
    // nor are the keys given back.
    if (!onTab) {
        m_open(tab);
    } else if (page != 0) {
        emit keysGivenBack(true);
    }
}

// The buttons from top to bottom as they stand on screen. While the pill is folded, "More" is the
// only stop.
QList<RailButton*> RailMorePill::ringOrder() const
{
    QList<RailButton*> order;
    if (m_expanded) {
        order = m_pages;
    }
    order.append(m_more);
    return order;
}

// Moves the ring so that one button at most shows it; null takes it away.
void RailMorePill::ring(RailButton* button)
{
    if (m_ring) {
        m_ring->setKeyboardRing(false);
    }
    m_ring = button;
    if (m_ring) {
        m_ring->setKeyboardRing(true);
    }
}

void RailMorePill::takeKeys(bool forward)
{
    cancelCollapse();
    // Comes before ringOrder(), which lists the pages only while expanded. Going forward the ring
    // then starts on "Usage", going backward on "More".
    setExpanded(true);
    const QList<RailButton*> order = ringOrder();
    ring(forward ? order.first() : order.last());
}

// Gives up the ring and folds the pill, unless the pointer is on it, in which case leaving it
// folds it. It emits nothing: callers that hand the keys back emit keysGivenBack() themselves.
void RailMorePill::dropKeys()
{
    if (!holdsKeys()) {
        return;
    }
    ring(nullptr);
    if (!underMouse()) {
        setExpanded(false);
    }
}

// Returns whether the key was used; one the pill has no use for is left to the caller.
bool RailMorePill::passKey(const QKeyEvent& key)
{
    if (!holdsKeys()) {
        return false;
    }
    const bool shifted = key.modifiers() & Qt::ShiftModifier;
    int step = 0;
    switch (key.key()) {
    case Qt::Key_Tab:
        step = shifted ? -1 : 1;
        break;
    case Qt::Key_Backtab:
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_ring == m_more) {
            m_more->click();  // folds or unfolds the pages, the ring staying on "More"
        } else {
            openByKeys(int(m_pages.indexOf(m_ring)));
        }
        return true;
    case Qt::Key_Escape:
        dropKeys();
        emit keysGivenBack(false);
        return true;
    default:
        return false;
    }
    const QList<RailButton*> order = ringOrder();
    // With all five buttons out, Down on "More" gives 4 + 1 = 5, past the end, and the keys go
    // back with true; Up on "Usage" gives -1, and they go back with false. Folded, a step either
    // way leaves the pill.
    const qsizetype next = order.indexOf(m_ring) + step;
    if (next < 0 || next >= order.size()) {
        dropKeys();
        emit keysGivenBack(step > 0);
        return true;
    }
    ring(order.at(next));
    return true;
}
