#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

// Watches key presses while active and hands the few keys the cards use to `handle`, so the focus can
// stay in a text field while a card answers the arrows, Tab, Escape and Return. Only presses aimed at
// `scope` or a widget inside it count: not those typed in another window, nor inside a widget whose
// `conversationSheet` property is true. A key `handle` takes is consumed (its shortcut override is
// accepted, so no shortcut fires, and the press reaches no view); any other key, and Tab, Return and
// Enter with Shift, go on untouched. A monitor switched on from another's handle lets the press being
// handled pass: it belongs to whoever opened the monitor's view with it. The repeats of a held Return or
// Enter are consumed and never offered; held arrows are. X reports a held key as releases and presses, and
// Qt flags such a press as a repeat only when it was already queued: a press stamped with the time of the
// release before it is a repeat too.
//
// A card's monitor (`guard`) offers keys only while its card is in view, and no arrow or Return in the card's
// first half second there, timed by the key's own stamp against the time the card was first drawn in view,
// on the window system's clock: such a key was meant for something else, however late the main thread
// handles it, and goes on untouched. So does one pressed within half a second of an arrow it refused so: a
// quick Down and Return is one gesture. A click on the card, after it was drawn, ends that wait. While
// another card stands aside for it (`stepAside`), what it refuses in its wait was meant for that card and
// is swallowed, never passed to the field with the focus.
// Main thread only.
class KeyDownMonitor final : public QObject {
    Q_OBJECT
public:
    enum class Key { up, down, tab, escape, enter };
    using Handler = std::function<bool(Key)>;

    KeyDownMonitor(QWidget* scope, Handler handle, QObject* parent = nullptr);
    ~KeyDownMonitor() override;

    // Installs or removes the monitor; installing twice leaves one.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    // The widget whose presses count; none takes no key at all.
    void setScope(QWidget* scope) { m_scope = scope; }
    [[nodiscard]] QWidget* scope() const { return m_scope; }

    // The card key for a key press; nothing for keys that go on untouched. A real Shift+Tab arrives as
    // Backtab, which is not a card key either.
    [[nodiscard]] static std::optional<Key> key(const QKeyEvent& event);

    // The parts of a card that must show for it to take keys, in the order they are checked.
    using Parts = std::function<QList<const QWidget*>()>;
    // Makes this the monitor of `card`, which must be the scope or inside it. `parts` names what of the
    // card the keys act on (its header and highlighted row); none: the whole card.
    void guard(QWidget* card, Parts parts = {});
    // What the user sees of `card` in its window holds each of `parts` (the card itself when there are
    // none) whole: no widget they lie in cuts them, and no surface laid over the content (a menu, another
    // card, a sheet) stacked above the card covers any of them.
    [[nodiscard]] static bool inView(const QWidget& card, const QList<const QWidget*>& parts = {});
    // `card`, a card that has stepped aside for another that came over it, or come back. Keys the newcomer
    // refuses in its wait were pressed for `card`: they are swallowed.
    static void stepAside(QWidget& card, bool aside);
    // The guarded card has been drawn in view and stayed so; its wait runs from then.
    [[nodiscard]] bool drawnInView() const { return m_drawn.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What was decided for a press at its shortcut override, so the press itself is not offered again.
    struct Decided {
        int key = 0;
        int modifiers = 0;
        quint64 timestamp = 0;
        bool taken = false;
    };

    // A moment, on the window system's clock where there is one and on the shared clock.
    struct Moment {
        std::optional<quint32> server;
        QDateTime local;
    };

    [[nodiscard]] bool inScope(const QWidget* receiver) const;
    [[nodiscard]] bool repeatsOffer(QObject* watched, const QEvent* event);
    bool offer(QKeyEvent& event);
    // How long after `moment` `event` was pressed; none when it came first.
    [[nodiscard]] static std::optional<qint64> since(const Moment& moment, const QKeyEvent& event);
    // The moment `event` was pressed.
    [[nodiscard]] Moment pressed(const QKeyEvent& event) const;
    // `event` comes in the guarded card's wait.
    [[nodiscard]] bool waiting(const QKeyEvent& event) const;
    [[nodiscard]] bool guardedInView() const;
    // Another card of the guarded card's window stands aside for it.
    [[nodiscard]] bool besideAnother() const;
    // The guarded card was drawn, or a click or key came while it may have left the view.
    void noteView();

    QPointer<QWidget> m_scope;
    Handler m_handle;
    bool m_active = false;
    std::optional<Decided> m_decided;
    bool m_offering = false;
    // A key event travels up from the focus widget to its window; it is offered to `handle` once.
    const QEvent* m_offered = nullptr;
    QPointer<QObject> m_offeredTo;
    QPointer<QWidget> m_card;
    Parts m_parts;
    std::optional<Moment> m_drawn;     // when the guarded card was first drawn in view
    std::optional<Moment> m_refused;   // the last arrow it refused in its wait
    bool m_settled = false;  // a click on it ended the card's wait
};
