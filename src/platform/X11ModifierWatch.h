#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace platform {

// Watches the modifier keys of the whole X11 display through XInput 2 raw key events, on a connection
// of its own. It keeps modifier state only: every other key's event is dropped unread. Reports the
// modifier flags (platform::ModifierFlags) after each change of a modifier key. Main thread only.
class X11ModifierWatch final : public QObject {
    Q_OBJECT
public:
    using Changed = std::function<void(quint64 flags)>;

    // Connects to `display` (empty: $DISPLAY) and starts watching; nothing when there is no X server
    // or it lacks XInput 2.2.
    [[nodiscard]] static std::unique_ptr<X11ModifierWatch> open(const QString& display, Changed changed);
    ~X11ModifierWatch() override;

private:
    X11ModifierWatch(xcb_connection_t* connection, quint8 opcode, Changed changed);
    bool start();
    void readKeymap();
    void readEvents();
    void key(quint32 keycode, bool pressed);

    xcb_connection_t* m_connection;
    quint8 m_opcode;
    Changed m_changed;
    QSocketNotifier* m_notifier = nullptr;
    // Modifier keycodes and the flag each stands for (0 for Num Lock and its like).
    QHash<quint32, quint64> m_modifiers;
    QHash<quint32, quint64> m_held;
    quint32 m_capsKeycode = 0;
    bool m_capsOn = false;
};

} // namespace platform
