// Runs the double-tap shortcut as the app arms it, on the X display it is given ($DISPLAY, platform
// xcb). Prints "ready <monitors>" once armed (with "--active", once its own window is active), then
// "fired" for each double tap. Its clock stands still, so that every pair of taps counts as quick however
// slowly a busy machine hands the keys over: the timing rules are the unit tests' business. Ends when
// its input closes.
#include "platform/Clock.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/DoubleOptionShortcut.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#include <unistd.h>

namespace {

class FrozenClock final : public platform::Clock {
public:
    [[nodiscard]] QDateTime now() const override { return m_now; }
    Ticket schedule(platform::Millis delay, const QObject* guard, std::function<void()> work) override
    {
        return m_system.schedule(delay, guard, std::move(work));
    }
    void cancel(Ticket ticket) override { m_system.cancel(ticket); }

private:
    QDateTime m_now = QDateTime::currentDateTimeUtc();
    platform::SystemClock m_system;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FrozenClock clock;
    platform::Clock::install(&clock);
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
    const int status = app.exec();
    platform::Clock::install(nullptr);
    return status;
}
