#pragma once

#include <QDateTime>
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
// A card's monitor (`guard`) offers keys only while its card is in view, and Return only once the card
// has been in view for half a second, timed by the key's own stamp against the time the card was first
// drawn in view, on the window system's clock: a Return pressed sooner was meant for something else,
// however late the main thread handles it, and goes on untouched. An arrow the card takes, or a click on
// it, after it was drawn, ends that wait.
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

    // Makes this the monitor of `card`, which must be the scope or inside it.
    void guard(QWidget* card);
    // `card` shows whole and on top in its window: inside every widget it lies in, and no surface laid
    // over the content (a menu, another card, a sheet) stacked above it covers any of it.
    [[nodiscard]] static bool inView(const QWidget& card);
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

    // When the guarded card was first drawn in view, on the window system's clock where there is one
    // and on the shared clock.
    struct Drawn {
        std::optional<quint32> server;
        QDateTime local;
    };

    [[nodiscard]] bool inScope(const QWidget* receiver) const;
    [[nodiscard]] bool repeatsOffer(QObject* watched, const QEvent* event);
    bool offer(QKeyEvent& event);
    // How long the guarded card had been drawn in view when `event` was pressed; none when it was not yet.
    [[nodiscard]] std::optional<qint64> sinceDrawn(const QKeyEvent& event) const;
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
    std::optional<Drawn> m_drawn;
    bool m_settled = false;  // an arrow or a click ended the card's wait
};
