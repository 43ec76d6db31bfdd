/*
 * Builds the tray icon and its menu and ties both to callbacks from the caller. showStatusItem()
 * creates the icon to which buildMenu() attaches the menu; in the reverse order the icon would
 * stay without one. The Edit entries use no callback: each passes a slot name to whichever widget
 * has the focus.
 */
#include "app/ShellMenu.h"

#include "services/Updates.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// "square.stack.3d.up": three stacked layers, drawn since the tray needs a plain picture.
QIcon statusIcon()
{
    constexpr int size = 64;
    constexpr double stroke = 5;
    constexpr double halfWidth = 24;
    constexpr double halfHeight = 12;
    constexpr double layerStep = 10;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Goes from the lowest layer to the top one, so each dark fill covers the part of the outline
    // beneath it.
    for (int layer = 2; layer >= 0; --layer) {
        // Layers 2, 1 and 0 are centred at y = 42, 32 and 22, so the shapes span 10 to 54 and
        // leave room for the stroke inside the 64 pixels.
        const QPointF centre(size / 2.0, size / 2.0 - layerStep + layer * layerStep);
        QPainterPath diamond;
        diamond.moveTo(centre.x(), centre.y() - halfHeight);
        diamond.lineTo(centre.x() + halfWidth, centre.y());
        diamond.lineTo(centre.x(), centre.y() + halfHeight);
        diamond.lineTo(centre.x() - halfWidth, centre.y());
        diamond.closeSubpath();
        painter.fillPath(diamond, QColor(40, 40, 48));
        painter.drawPath(diamond);
    }
    return QIcon(pixmap);
}

// Sends an Edit command to the widget that has the keyboard, as a menu item without a target does.
void sendToFocus(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    // The lookup needs the full signature, such as "undo()", while invokeMethod takes the bare
    // name. A focused widget without that slot is skipped.
    if (focus && focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0) {
        QMetaObject::invokeMethod(focus, slot);
    }
}

} // namespace

void ShellMenu::showStatusItem(QObject& owner, std::function<void()> clicked)
{
    m_statusItem = new QSystemTrayIcon(statusIcon(), &owner);
    m_statusItem->setToolTip(QStringLiteral("Skelbrune"));
    QObject::connect(m_statusItem, &QSystemTrayIcon::activated, m_statusItem,
                     [clicked = std::move(clicked)](QSystemTrayIcon::ActivationReason reason) {
                         // Other activation reasons, such as a request for the context menu, do
                         // not count as a click.
                         if (reason == QSystemTrayIcon::Trigger) {
                             clicked();
                         }
                     });
    m_statusItem->show();
}

void ShellMenu::buildMenu(const Actions& actions)
{
    m_mainMenu = std::make_unique<QMenu>();
    QMenu& app = *m_mainMenu;
    QAction* settings = app.addAction(QStringLiteral("Settings…"), actions.openSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    app.addAction(QStringLiteral("Welcome Tour…"), actions.showWelcome);
    if (Updates::hasSigningKey()) {
        app.addAction(QStringLiteral("Check for Updates…"), actions.checkForUpdates);
    }
    app.addSeparator();
    QAction* quit = app.addAction(QStringLiteral("Quit Skelbrune"), actions.quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = app.addMenu(QStringLiteral("Edit"));
    const struct {
        const char* title;
        const char* slot;
        QKeySequence keys;
    } editItems[] = {
        {"Undo", "undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Redo", "redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {nullptr, nullptr, {}},
        {"Cut", "cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Copy", "copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Paste", "paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Select All", "selectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const auto& item : editItems) {
        if (!item.title) {
            edit->addSeparator();
            continue;
        }
        // Captures only the pointer to a string literal, which stays valid after the local array
        // is gone.
        QAction* action = edit->addAction(QString::fromLatin1(item.title), [slot = item.slot] { sendToFocus(slot); });
        // Text fields take these keys themselves; the menu only shows them.
        action->setShortcut(item.keys);
        // Limits the shortcut to the focus of the menu itself, so it does not compete with a text
        // field for the same keys.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    m_windowActions = {settings, quit};
    if (m_statusItem) {
        // The icon does not take ownership of the menu; m_mainMenu keeps it alive.
        m_statusItem->setContextMenu(m_mainMenu.get());
    }
}
