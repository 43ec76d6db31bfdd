#include "app/UtilityPanel.h"

#include "platform/WindowSystem.h"
#include "platform/X11Focus.h"
#include "platform/X11Workspaces.h"
#include "ui/OverlayPalette.h"
#include "ui/SheetWindow.h"

#include <QVBoxLayout>
#include <QWindow>

UtilityPanel::UtilityPanel(platform::WindowSystem& windows, QSizeF size, MouseInput input, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_windows(windows), m_input(input)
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
    platform::joinAllWorkspaces(*this);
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

void UtilityPanel::orderFrontRegardless()
{
    const bool wasShown = isVisible();
    show();
    raise();
    if (!wasShown) {
        platform::joinAllWorkspaces(*this);
    }
}

void UtilityPanel::makeKeyAndOrderFront()
{
    const bool wasShown = isVisible();
    m_windows.makeKey(*this);
    if (!wasShown) {
        platform::joinAllWorkspaces(*this);
    }
}

void UtilityPanel::orderOut() { hide(); }

bool UtilityPanel::isKeyWindow() const { return isVisible() && m_windows.isKey(*this); }

void UtilityPanel::setAlphaValue(double alpha)
{
    m_alpha = alpha;
    setWindowOpacity(alpha);
}

void UtilityPanel::standFixed()
{
    platform::refuseFocus(*this);
    SheetWindow::keepClearOf(*this);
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
