#include "app/UtilityPanel.h"

#include "platform/WindowSystem.h"
#include "platform/X11Focus.h"
#include "platform/X11WindowStates.h"
#include "ui/OverlayPalette.h"
#include "ui/SheetWindow.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A plain window to Qt, not a tool window: Qt makes a tool window transient for the application's hidden
// leader window, which KWin takes for a reason to hide it.
Qt::WindowFlags flagsOf(EdgeKind kind)
{
    const Qt::WindowFlags flags =
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    return kind == EdgeKind::fixed ? flags | Qt::BypassWindowManagerHint : flags;
}

constexpr platform::WindowStates focusableStates = platform::WindowState::above | platform::WindowState::sticky
    | platform::WindowState::skipTaskbar | platform::WindowState::skipPager;

} // namespace

UtilityPanel::UtilityPanel(platform::WindowSystem& windows, QSizeF size, MouseInput input, EdgeKind kind)
    : QWidget(nullptr, flagsOf(kind)), m_windows(windows), m_input(input), m_kind(kind)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    OverlayPalette::apply(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_frame = QRectF(QPointF(0, 0), size);
    m_windows.setFrame(*this, m_frame);
    applyMouseInput();
    if (kind == EdgeKind::fixed) {
        // Not even when the window that had the keyboard closes and the window manager looks for another.
        platform::refuseFocus(*this);
        // A sheet's window stands clear of it rather than over it, since it cannot move out of the way.
        SheetWindow::keepClearOf(*this);
        // Mutter and xfwm4 stack a window mapped later over it, and Mutter a full-screen one.
        platform::keepAboveLaterWindows(*this);
    } else {
        platform::keepStates(*this, focusableStates);
    }
}

void UtilityPanel::setContent(QWidget* content)
{
    if (m_content) {
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(content);
}

void UtilityPanel::setFrame(const QRectF& frame)
{
    if (frame == m_frame) {
        return;
    }
    m_frame = frame;
    m_windows.setFrame(*this, frame);
    update();
}

void UtilityPanel::setFrameOrigin(const QPointF& origin) { setFrame(QRectF(origin, m_frame.size())); }

// A window that shows already is asked onto every workspace again first: a dialog over it may have taken it
// off them, and Mutter would take the user back to the one it was left on to activate it.
void UtilityPanel::orderFrontRegardless()
{
    platform::restoreStates(*this);
    const bool wasShown = isVisible();
    if (m_kind == EdgeKind::fixed) {
        // An unmanaged window maps where it stands in the stacking, under the windows made since, and no
        // window manager raises it: put in its place as it maps, it shows over every managed window, and a
        // click on it finds it there.
        platform::showInFront(*this);
        return;
    }
    if (!wasShown) {
        platform::showWithoutFocus(*this);
        return;
    }
    // A managed window maps in front of its layer; one that shows already is raised.
    show();
    platform::raiseWithoutActivating(*this);
}

void UtilityPanel::makeKeyAndOrderFront()
{
    platform::restoreStates(*this);
    platform::takeFocusNow(*this);
    m_windows.makeKey(*this);
    platform::raiseWithoutActivating(*this);  // at once too: a window active already is not activated again
}

// KWin answers the application's own raise while another application is active by stacking the window under the
// active one, which may keep above as well, and a window mapped now is activated only once mapped: as it becomes
// the active window it is raised again, as the user's own doing.
bool UtilityPanel::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_kind == EdgeKind::focusable) {
        platform::raiseWithoutActivating(*this);
    }
    return QWidget::event(event);
}

void UtilityPanel::orderOut() { hide(); }

bool UtilityPanel::isKeyWindow() const { return isVisible() && m_windows.isKey(*this); }

void UtilityPanel::setAlphaValue(double alpha)
{
    m_alpha = alpha;
    setWindowOpacity(alpha);
}

void UtilityPanel::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouse = ignores;
    applyMouseInput();
}

void UtilityPanel::applyMouseInput()
{
    const bool ignore = ignoresMouseEvents();
    setAttribute(Qt::WA_TransparentForMouseEvents, ignore);
    // The native flag makes the window system pass clicks through; set on the window handle so the
    // window is not recreated (QWidget::setWindowFlags would hide it).
    if (!windowHandle()) {
        create();
    }
    windowHandle()->setFlag(Qt::WindowTransparentForInput, ignore);
}
