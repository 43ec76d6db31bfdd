/*
 * Makes a private folder for a launch script and starts the terminal program on a script as a
 * detached child. The folder's path is kept free of characters that a terminal wrapper could split
 * or misread. After a successful start, an exit watcher owned by the application collects the
 * child's status, so open() returns the process id without waiting.
 */
#include "platform/TerminalLauncher.h"

#include "platform/Spawn.h"
#include "platform/ProcessExitWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <memory>

#include <stdlib.h>
#include <sys/wait.h>

namespace TerminalLauncher {

namespace {

Failure failure(const QString& message) { return Failure{QStringLiteral("Skelbrune.Terminal"), 1, message}; }

// An empty string fails for want of the leading slash, so an unset XDG_RUNTIME_DIR falls back to
// /tmp just as "/run/my dir" does for its blank.
bool plainPath(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^/[A-Za-z0-9._/-]*$"));
    return plain.match(path).hasMatch();
}

// The terminal is the app's child in a session of its own: reaped once it ends, so it never lingers as a
// zombie, and left running at quit.
void reapWhenEnded(pid_t pid)
{
    if (!QCoreApplication::instance()) {
        return;
    }
    // The callback has to reach the watcher that owns it, which does not exist yet when the lambda
    // is made; the shared holder is filled in afterwards.
    auto watcher = std::make_shared<QPointer<platform::ProcessExitWatcher>>();
    *watcher = new platform::ProcessExitWatcher(
        static_cast<int>(pid),
        [pid, watcher] {
            ::waitpid(pid, nullptr, WNOHANG);
            // The pointer is null if the application has already destroyed the watcher as its
            // child.
            if (*watcher) {
                (*watcher)->deleteLater();
            }
        },
        QCoreApplication::instance());
}

} // namespace

Result<QString> scriptFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = plainPath(runtime) ? runtime : QStringLiteral("/tmp");
    // mkdtemp overwrites the six X characters in place, so this must be a writable buffer, and
    // afterwards it holds the real folder name.
    QByteArray name = QFile::encodeName(base + QStringLiteral("/skelbrune-launch-XXXXXX"));
    // mkdtemp makes the folder 0700 and never reuses one that exists.
    if (::mkdtemp(name.data()) == nullptr) {
        return failure(QStringLiteral("The folder for the launch script could not be created in %1 (%2).")
                           .arg(base, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return QFile::decodeName(name);
}

Result<qint64> open(const QString& script)
{
    const QString program = QStandardPaths::findExecutable(QLatin1String(programName));
    if (program.isEmpty()) {
        return failure(QStringLiteral("No terminal program was found. Install a terminal application that provides "
                                      "x-terminal-emulator, then try again."));
    }
    platform::SpawnRequest request{program, {QStringLiteral("-e"), script}, QProcessEnvironment::systemEnvironment()};
    request.input = platform::ChildStream::inherited();
    request.output = platform::ChildStream::inherited();
    request.errors = platform::ChildStream::inherited();
    request.group = platform::ChildGroup::ownSession;
    const platform::Spawned spawned = platform::spawn(request);
    if (spawned.error != 0) {
        return failure(QStringLiteral("The terminal program could not be started."));
    }
    // Only a successful spawn has a process to watch, so this follows the error check.
    reapWhenEnded(spawned.pid);
    return qint64(spawned.pid);
}

} // namespace TerminalLauncher
