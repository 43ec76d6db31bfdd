#include "services/DoubleOptionShortcut.h"

#include "platform/Clock.h"
#include "platform/ModifierFlags.h"
#include "platform/X11ModifierWatch.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

namespace Flags = platform::ModifierFlags;

constexpr qint64 doubleTapMs = 400;
// X11's LockMask in a key event's native modifiers.
constexpr quint32 x11LockMask = 0x2;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

// The flags after a modifier key's event in one of our windows.
quint64 flagsOf(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier) {
        flags |= Flags::shift;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= Flags::control;
    }
    if (modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier)) {
        flags |= Flags::alt;
    }
    if (modifiers & Qt::MetaModifier) {
        flags |= Flags::super;
    }
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    if (event.key() == Qt::Key_CapsLock || (xcb && (event.nativeModifiers() & x11LockMask))) {
        flags |= Flags::capsLock;
    }
    return flags;
}

// The application's own key events; they arrive only while one of its windows is active.
class LocalMonitor final : public QObject, public DoubleOptionShortcut::Monitor {
public:
    explicit LocalMonitor(std::function<void(quint64)> handler) : m_handler(std::move(handler))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key event reaches the window and then each widget on its way; the window sees it once.
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (key && watched->isWindowType()) {
            const auto* keyEvent = static_cast<QKeyEvent*>(event);
            if (!keyEvent->isAutoRepeat() && isModifierKey(keyEvent->key())) {
                m_handler(flagsOf(*keyEvent));
            }
        }
        return false;
    }

private:
    std::function<void(quint64)> m_handler;
};

class GlobalMonitor final : public DoubleOptionShortcut::Monitor {
public:
    explicit GlobalMonitor(std::unique_ptr<platform::X11ModifierWatch> watch) : m_watch(std::move(watch)) {}

private:
    std::unique_ptr<platform::X11ModifierWatch> m_watch;
};

bool x11Session()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::unique_ptr<DoubleOptionShortcut::Monitor> installGlobal(std::function<void(quint64)> handler)
{
    if (!x11Session()) {
        return nullptr;
    }
    auto watch = platform::X11ModifierWatch::open({}, [handler = std::move(handler)](quint64 flags) {
        // While one of our windows is active its own key events feed the shortcut. Qt names the window that had
        // the keyboard for a moment after it went; one that is hidden has no keys (the panel closed by a tap).
        const QWindow* focus = QGuiApplication::focusWindow();
        if (!focus || !focus->isVisible()) {
            handler(flags);
        }
    });
    if (!watch) {
        return nullptr;
    }
    return std::make_unique<GlobalMonitor>(std::move(watch));
}

std::unique_ptr<DoubleOptionShortcut::Monitor> installLocal(std::function<void(quint64)> handler)
{
    return std::make_unique<LocalMonitor>(std::move(handler));
}

} // namespace

DoubleOptionShortcut::DoubleOptionShortcut() : DoubleOptionShortcut(Monitors{installGlobal, installLocal}) {}

DoubleOptionShortcut::DoubleOptionShortcut(Monitors monitors) : m_installers(std::move(monitors)) {}

DoubleOptionShortcut::~DoubleOptionShortcut() = default;

void DoubleOptionShortcut::update()
{
    m_monitors.clear();
    if (!SkelbrunePreferences::shared().boolValue(PreferenceKeys::doubleOptionOpens)) {
        return;
    }
    // The monitors live no longer than the shortcut, so their handlers may call it directly.
    for (const Install& install : {m_installers.global, m_installers.local}) {
        if (auto monitor = install([this](quint64 flags) { handle(flags); })) {
            m_monitors.push_back(std::move(monitor));
        }
    }
}

void DoubleOptionShortcut::handle(quint64 flags)
{
    const quint64 m = flags & Flags::deviceIndependent;
    if (m == Flags::control) {
        m_optionDown = true;
        return;
    }
    if (m == 0 && !m_optionDown) {
        // Nothing was down: a change reported twice (a key event of the app's own window the global watch saw
        // too, as the window took the keyboard) leaves the tap counted.
        return;
    }
    if (m == 0) {
        m_optionDown = false;
        const QDateTime now = platform::now();
        if (m_lastTap && m_lastTap->msecsTo(now) < doubleTapMs) {
            m_lastTap.reset();
            fire();
        } else {
            m_lastTap = now;
        }
        return;
    }
    m_optionDown = false;
    m_lastTap.reset();
}

bool DoubleOptionShortcut::globalWatchAvailable() { return x11Session() && platform::X11ModifierWatch::open({}, [](quint64) {}); }
