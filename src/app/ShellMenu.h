#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

// The status item and the main menu it opens. Main thread only.
class ShellMenu final {
public:
    // What the menu's items and the status item's click do.
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> showWelcome;
        std::function<void()> checkForUpdates;  // offered only with an update signing key
        std::function<void()> quit;
    };

    // Shows the status item, parented to `owner`; call once, before `buildMenu`.
    void showStatusItem(QObject& owner, std::function<void()> clicked);
    // Builds the main menu (Settings, Welcome Tour, Check for Updates, Quit, Edit) and opens it from the
    // status item. Call once.
    void buildMenu(const Actions& actions);

    [[nodiscard]] QMenu* mainMenu() const { return m_mainMenu.get(); }
    [[nodiscard]] QSystemTrayIcon* statusItem() const { return m_statusItem; }
    // Settings and Quit, whose keys the edge windows that take the keyboard also answer.
    [[nodiscard]] const QList<QAction*>& windowActions() const { return m_windowActions; }

private:
    std::unique_ptr<QMenu> m_mainMenu;
    QList<QAction*> m_windowActions;
    QPointer<QSystemTrayIcon> m_statusItem;
};
