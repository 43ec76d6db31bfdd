#include "ui/KeyDownMonitor.h"

#include "platform/Clock.h"
#include "platform/EventClock.h"
#include "ui/GlassSurface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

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

} // namespace

KeyDownMonitor::KeyDownMonitor(QWidget* scope, Handler handle, QObject* parent)
    : QObject(parent), m_scope(scope), m_handle(std::move(handle))
{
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

void KeyDownMonitor::guard(QWidget* card)
{
    m_card = card;
    m_drawn.reset();
    m_settled = false;
}

bool KeyDownMonitor::inView(const QWidget& card)
{
    if (!card.isVisible()) {
        return false;
    }
    for (const QWidget* inner = &card; !inner->isWindow(); inner = inner->parentWidget()) {
        const QWidget* parent = inner->parentWidget();
        if (!parent->rect().contains(QRect(card.mapTo(parent, QPoint()), card.size()))) {
            return false;  // cut at the edge of what it lies in
        }
    }
    const QWidget* window = card.window();
    const QRect place(card.mapTo(window, QPoint()), card.size());
    for (const QWidget* surface : GlassSurface::standingOverContent()) {
        if (surface == &card || !surface->isVisible() || surface->window() != window || surface->isAncestorOf(&card)
            || card.isAncestorOf(surface)) {
            continue;
        }
        if (QRect(surface->mapTo(window, QPoint()), surface->size()).intersects(place) && stackedAbove(*surface, card)) {
            return false;
        }
    }
    return true;
}

void KeyDownMonitor::noteView()
{
    if (!m_card || !inView(*m_card)) {
        // Out of view, its wait starts again when it comes back.
        m_drawn.reset();
        m_settled = false;
    } else if (!m_drawn) {
        m_drawn = Drawn{platform::EventClock::shared().now(), platform::now()};
    }
}

std::optional<qint64> KeyDownMonitor::sinceDrawn(const QKeyEvent& event) const
{
    if (!m_drawn) {
        return std::nullopt;  // not yet drawn where the user can see it
    }
    const qint64 since = m_drawn->server && event.timestamp() != 0
                             ? platform::EventClock::elapsed(*m_drawn->server, quint32(event.timestamp()))
                             : m_drawn->local.msecsTo(platform::now());
    if (since < 0) {
        return std::nullopt;  // pressed before the card was drawn
    }
    return since;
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
    if (m_card && !inView(*m_card)) {
        m_drawn.reset();
        m_settled = false;
        return false;  // the keys are for whatever covers it
    }
    if (mapped == Key::enter && repeated(event)) {
        // A held Return chooses nothing: its first press already did what it meant, here or behind.
        return true;
    }
    const std::optional<qint64> since = m_card ? sinceDrawn(event) : std::nullopt;
    if (m_card && mapped == Key::enter && (!since || (!m_settled && *since < kCardWait))) {
        return false;  // meant for something else
    }
    if (!m_handle || !m_handle(*mapped)) {
        return false;
    }
    if (since && (mapped == Key::up || mapped == Key::down)) {
        m_settled = true;
    }
    return true;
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
