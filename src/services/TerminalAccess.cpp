/*
 * Looks for a terminal's program or desktop entry on the disk and turns the finding into a
 * `State`, in a blocking function that a coroutine wraps to run in the background.
 */
#include "services/TerminalAccess.h"

#include "platform/ApplicationIcons.h"
#include "platform/Background.h"

#include <QStandardPaths>

namespace TerminalAccess {

QString name(State state)
{
    switch (state) {
    case State::unknown: return QStringLiteral("unknown");
    case State::allowed: return QStringLiteral("allowed");
    case State::denied: return QStringLiteral("denied");
    case State::notRunning: return QStringLiteral("notRunning");
    case State::notInstalled: return QStringLiteral("notInstalled");
    }
    // Reached only by a value outside the enum; with no `default` above, compilers can warn about
    // an unhandled new state.
    return QStringLiteral("unknown");
}

State checkNow(const QString& app, bool)
{
    if (app == QLatin1String(tmux)) {
        return QStandardPaths::findExecutable(QStringLiteral("tmux")).isEmpty() ? State::notInstalled
                                                                                : State::allowed;
    }
    if (app == QLatin1String(ghostty)) {
        const bool found = platform::DesktopApplicationIcons().applicationPath(app).has_value()
                           || !QStandardPaths::findExecutable(QStringLiteral("ghostty")).isEmpty();
        return found ? State::unknown : State::notInstalled;
    }
    return State::notInstalled;
}

QCoro::Task<State> check(QString app, bool ask)
{
    // `app` is taken by value, so the coroutine holds its own text and can move it on.
    const State state = co_await platform::inBackground(&checkNow, std::move(app), ask);
    co_return state;
}

} // namespace TerminalAccess
