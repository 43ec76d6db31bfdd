// Runs the double-tap shortcut as the app arms it, on the X display it is given ($DISPLAY, platform
// xcb). Prints "ready <monitors>" once armed (with "--active", once its own window is active), then
// "fired" for each double tap. Ends when its input closes.
#include "hub/SkelbrunePreferences.h"
#include "settings/DoubleOptionShortcut.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool active = app.arguments().contains(QStringLiteral("--active"));
    SkelbrunePreferences::shared().setValue(QStringLiteral("settings.doubleOptionOpens"), true);

    DoubleOptionShortcut shortcut;
    shortcut.fire = [] {
        std::printf("fired\n");
        std::fflush(stdout);
    };
    shortcut.update();
    const auto ready = [&shortcut] {
        std::printf("ready %zu\n", shortcut.monitorCount());
        std::fflush(stdout);
    };

    QWidget window;
    if (active) {
        window.resize(200, 100);
        QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app, [&](QWindow* focus) {
            if (focus && focus == window.windowHandle()) {
                ready();
            }
        });
        window.show();
        window.activateWindow();
    } else {
        ready();
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
        }
    });
    return app.exec();
}
