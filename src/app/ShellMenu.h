#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

// The status item and the main menu it opens, with the menu's items that the edge windows also answer.
struct ShellMenu {
    std::unique_ptr<QMenu> mainMenu;
    QList<QAction*> windowActions;  // Settings and Quit
    QPointer<QSystemTrayIcon> statusItem;
};
