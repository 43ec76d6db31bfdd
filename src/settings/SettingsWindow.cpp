/*
 * Keeps one top-level window and swaps its content. The window is created, sized and centred once,
 * while each `show` replaces the SettingsView with a new one on the requested pane, so the window
 * keeps its place but the old view's state is dropped.
 */
#include "settings/SettingsWindow.h"

#include "platform/X11WindowStates.h"
#include "settings/SettingsTheme.h"
#include "settings/SettingsView.h"
#include "ui/OverlayPalette.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

SettingsWindow::SettingsWindow(SettingsServices services) : m_services(std::move(services)) {}

// Defined here because destroying the unique_ptr needs the full QWidget type, which the header
// only declares.
SettingsWindow::~SettingsWindow() = default;

SettingsView* SettingsWindow::view() const { return m_view; }

void SettingsWindow::show(SettingsPane pane)
{
    if (!m_window) {
        const auto& look = SettingsTheme::window;
        m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                                          | Qt::WindowMinimizeButtonHint);
        platform::aboveWhileActive(*m_window);
        m_window->setWindowTitle(QStringLiteral("Skelbrune Settings"));
        m_window->setFixedSize(int(look.width), int(look.height));
        OverlayPalette::apply(*m_window);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // On a free area of 1920 by 1080 at the origin, the 640 by 440 window lands at (640, 320).
        // Without a screen, the position is left to the system.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    // The action closes this window first, then opens the connections page; nothing once it is gone.
    QPointer<QWidget> window = m_window.get();
    // The check also guards `this`, since the holder owns the window. `openConnections` is read
    // only when the action runs, so it may be set after `show`.
    auto open = [this, window] {
        if (!window) {
            return;
        }
        window->close();
        if (openConnections) {
            openConnections();
        }
    };
    m_view = new SettingsView(pane, m_services, open);
    m_window->layout()->addWidget(m_view);
    m_view->show();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
