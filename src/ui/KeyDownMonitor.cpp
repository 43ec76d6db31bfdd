#include "ui/KeyDownMonitor.h"

#include "platform/Clock.h"
#include "platform/EventClock.h"
#include "ui/GlassSurface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// The press a monitor is offering to its handle right now. The handle may switch on another monitor (a
// card opened by Return), which is installed ahead of it and would see that same press arrive next.
const QKeyEvent* s_deciding = nullptr;

// How long a card in view takes no Return, in milliseconds.
constexpr qint64 kCardWait = 500;

// The last key released, as the window system stamped it. Events stamped 0 carry no time.
struct Release {
    int key = 0;
    quint64 timestamp = 0;
};
std::optional<Release> s_released;

// Cards standing aside for another that came over them.
QList<QPointer<QWidget>> s_aside;

bool repeated(const QKeyEvent& press)
{
    return press.isAutoRepeat()
           || (press.timestamp() != 0 && s_released && s_released->key == press.key()
               && s_released->timestamp == press.timestamp());
}

// The widgets from `widget`'s window down to it.
QList<const QWidget*> lineage(const QWidget* widget)
{
    QList<const QWidget*> line;
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        line.prepend(widget);
    }
    return line;
}

// `upper` is drawn over `lower`: where their lines part, `upper`'s branch comes later among the children
// of the widget they share, as raising a widget moves it there. Neither holds the other.
bool stackedAbove(const QWidget& upper, const QWidget& lower)
{
    const QList<const QWidget*> a = lineage(&upper);
    const QList<const QWidget*> b = lineage(&lower);
    qsizetype shared = 0;
    while (shared < a.size() && shared < b.size() && a[shared] == b[shared]) {
        ++shared;
    }
    if (shared == 0 || shared == a.size() || shared == b.size()) {
        return false;
    }
    const QObjectList& children = a[shared - 1]->children();
    return children.indexOf(const_cast<QWidget*>(a[shared])) > children.indexOf(const_cast<QWidget*>(b[shared]));
}

// The place of `widget` in its window.
QRect placeOf(const QWidget& widget, const QWidget& window)
{
    return {widget.mapTo(&window, QPoint()), widget.size()};
}

// `widget` shows whole: no widget it lies in cuts it, at its edge or by its mask (a scroll view's rows).
bool shownWhole(const QWidget& widget)
{
    if (!widget.isVisible()) {
        return false;
    }
    const QWidget& window = *widget.window();
    const QRect place = placeOf(widget, window);
    QRegion shown(place);
    for (const QWidget* outer = &widget; outer != &window;) {
        outer = outer->parentWidget();
        const QRect outerPlace = placeOf(*outer, window);
        shown &= outerPlace;
        if (!outer->mask().isEmpty()) {
            shown &= outer->mask().translated(outerPlace.topLeft());
        }
    }
    return (QRegion(place) - shown).isEmpty();
}

} // namespace

KeyDownMonitor::KeyDownMonitor(QWidget* scope, Handler handle, QObject* parent)
    : QObject(parent), m_scope(scope), m_handle(std::move(handle))
{
    // The server's clock asks its first question as it is made: by the time the card is drawn, its answer
    // is there to be read without waiting.
    (void)platform::EventClock::shared();
}

KeyDownMonitor::~KeyDownMonitor()
{
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

void KeyDownMonitor::setActive(bool active)
{
    if (active == m_active || !qApp) {
        return;
    }
    m_active = active;
    if (active) {
        // A press already under way belongs to whoever took it: this monitor lets it pass.
        m_decided.reset();
        m_drawn.reset();
        m_refused.reset();
        m_settled = false;
        if (s_deciding) {
            m_decided = Decided{s_deciding->key(), int(s_deciding->modifiers()), s_deciding->timestamp(), false};
        }
        qApp->installEventFilter(this);
    } else if (!m_offering && (!m_decided || !m_decided->taken)) {
        qApp->removeEventFilter(this);
    }
    // Else `handle` switched the monitor off while taking a key at its shortcut override: it stays
    // until that press has come, so the press is still consumed.
}

std::optional<KeyDownMonitor::Key> KeyDownMonitor::key(const QKeyEvent& event)
{
    const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
    switch (event.key()) {
    case Qt::Key_Up:
        return Key::up;
    case Qt::Key_Down:
        return Key::down;
    case Qt::Key_Tab:
        return shift ? std::nullopt : std::optional(Key::tab);
    case Qt::Key_Escape:
        return Key::escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return shift ? std::nullopt : std::optional(Key::enter);
    default:
        return std::nullopt;
    }
}

void KeyDownMonitor::guard(QWidget* card, Parts parts)
{
    m_card = card;
    m_parts = std::move(parts);
    m_drawn.reset();
    m_refused.reset();
    m_settled = false;
}

bool KeyDownMonitor::inView(const QWidget& card, const QList<const QWidget*>& parts)
{
    if (!card.isVisible()) {
        return false;
    }
    const QList<const QWidget*> shown = parts.isEmpty() ? QList<const QWidget*>{&card} : parts;
    for (const QWidget* part : shown) {
        if (!part || !shownWhole(*part)) {
            return false;  // cut where the user would look for it
        }
    }
    const QWidget& window = *card.window();
    for (const QWidget* surface : GlassSurface::standingOverContent()) {
        if (surface == &card || !surface->isVisible() || surface->window() != &window || surface->isAncestorOf(&card)
            || card.isAncestorOf(surface) || !stackedAbove(*surface, card)) {
            continue;
        }
        const QRect over = placeOf(*surface, window);
        for (const QWidget* part : shown) {
            if (over.intersects(placeOf(*part, window))) {
                return false;
            }
        }
    }
    return true;
}

void KeyDownMonitor::stepAside(QWidget& card, bool aside)
{
    s_aside.removeIf([&card](const QPointer<QWidget>& each) { return !each || each == &card; });
    if (aside) {
        s_aside.append(&card);
    }
}

bool KeyDownMonitor::besideAnother() const
{
    return std::any_of(s_aside.begin(), s_aside.end(), [this](const QPointer<QWidget>& each) {
        return each && each != m_card && each->window() == m_card->window();
    });
}

bool KeyDownMonitor::guardedInView() const
{
    return m_card && inView(*m_card, m_parts ? m_parts() : QList<const QWidget*>());
}

void KeyDownMonitor::noteView()
{
    if (!guardedInView()) {
        // Out of view, its wait starts again when it comes back.
        m_drawn.reset();
        m_refused.reset();
        m_settled = false;
    } else if (!m_drawn) {
        m_drawn = Moment{platform::EventClock::shared().now(), platform::now()};
    }
}

KeyDownMonitor::Moment KeyDownMonitor::pressed(const QKeyEvent& event) const
{
    // On the clock the card's wait is timed by.
    const bool server = m_drawn && m_drawn->server && event.timestamp() != 0;
    return Moment{server ? std::optional(quint32(event.timestamp())) : std::nullopt, platform::now()};
}

std::optional<qint64> KeyDownMonitor::since(const Moment& moment, const QKeyEvent& event)
{
    const qint64 since = moment.server && event.timestamp() != 0
                             ? platform::EventClock::elapsed(*moment.server, quint32(event.timestamp()))
                             : moment.local.msecsTo(platform::now());
    if (since < 0) {
        return std::nullopt;
    }
    return since;
}

bool KeyDownMonitor::waiting(const QKeyEvent& event) const
{
    if (!m_drawn) {
        return true;  // not yet drawn where the user can see it
    }
    const std::optional<qint64> drawn = since(*m_drawn, event);
    if (!drawn) {
        return true;  // pressed before the card was drawn
    }
    if (m_settled) {
        return false;
    }
    const std::optional<qint64> refused = m_refused ? since(*m_refused, event) : std::nullopt;
    return *drawn < kCardWait || (m_refused && (!refused || *refused < kCardWait));
}

bool KeyDownMonitor::inScope(const QWidget* receiver) const
{
    if (!m_scope || (receiver != m_scope && !m_scope->isAncestorOf(receiver))) {
        return false;  // isAncestorOf also stops at window borders
    }
    for (const QWidget* widget = receiver; widget && widget != m_scope; widget = widget->parentWidget()) {
        if (widget->property("conversationSheet").toBool()) {
            return false;
        }
    }
    return true;
}

bool KeyDownMonitor::repeatsOffer(QObject* watched, const QEvent* event)
{
    auto* widget = static_cast<QWidget*>(watched);
    if (event == m_offered && m_offeredTo && m_offeredTo != watched
        && widget->isAncestorOf(qobject_cast<QWidget*>(m_offeredTo.data()))) {
        return true;
    }
    m_offered = event;
    m_offeredTo = watched;
    return false;
}

bool KeyDownMonitor::offer(QKeyEvent& event)
{
    const std::optional<Key> mapped = key(event);
    if (!mapped) {
        return false;
    }
    if (m_card && !guardedInView()) {
        m_drawn.reset();
        m_refused.reset();
        m_settled = false;
        return false;  // the keys are for whatever covers it
    }
    if (mapped == Key::enter && repeated(event)) {
        // A held Return chooses nothing: its first press already did what it meant, here or behind.
        return true;
    }
    const bool moves = mapped == Key::up || mapped == Key::down;
    if (m_card && (moves || mapped == Key::enter) && waiting(event)) {
        if (moves && m_drawn) {
            m_refused = pressed(event);
        }
        // Meant for something else: for the card that stepped aside, if one did, and never for the field.
        return besideAnother();
    }
    return m_handle && m_handle(*mapped);
}

bool KeyDownMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
        const auto& release = *static_cast<QKeyEvent*>(event);
        s_released = Release{release.key(), release.timestamp()};
        return false;
    }
    if (m_card && m_active && watched->isWidgetType() && (type == QEvent::Paint || type == QEvent::MouseButtonPress)) {
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Paint && widget == m_card) {
            noteView();
        } else if (type == QEvent::MouseButtonPress && (widget == m_card || m_card->isAncestorOf(widget))) {
            noteView();
            m_settled = m_drawn.has_value();
        }
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType()
        || repeatsOffer(watched, event)) {
        return false;
    }
    auto& press = *static_cast<QKeyEvent*>(event);
    if (!m_active) {
        const bool pending = type == QEvent::KeyPress && m_decided && m_decided->key == press.key()
                             && m_decided->timestamp == press.timestamp();
        m_decided.reset();
        qApp->removeEventFilter(this);
        if (pending) {
            event->accept();
        }
        return pending;
    }
    if (m_decided && m_decided->key == press.key() && m_decided->modifiers == int(press.modifiers())
        && m_decided->timestamp == press.timestamp()) {
        // Its override already asked `handle`, or the press was under way when this monitor came.
        const bool taken = m_decided->taken;
        if (type == QEvent::KeyPress) {
            m_decided.reset();
        }
        if (taken) {
            event->accept();
        }
        return taken;
    }
    m_decided.reset();
    if (!inScope(static_cast<QWidget*>(watched))) {
        return false;
    }
    m_offering = true;
    const QKeyEvent* outer = std::exchange(s_deciding, &press);
    const bool taken = offer(press);
    s_deciding = outer;
    m_offering = false;
    if (type == QEvent::ShortcutOverride) {
        m_decided = Decided{press.key(), int(press.modifiers()), press.timestamp(), taken};
    }
    if (!m_active && (type != QEvent::ShortcutOverride || !taken)) {
        m_decided.reset();
        qApp->removeEventFilter(this);
    }
    if (taken) {
        event->accept();
    }
    return taken;
}
