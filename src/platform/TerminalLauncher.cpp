#include "platform/TerminalLauncher.h"

#include <QProcess>
#include <QStandardPaths>

namespace TerminalLauncher {

namespace {

Failure failure(const QString& message) { return Failure{QStringLiteral("Skelbrune.Terminal"), 1, message}; }

} // namespace

Result<qint64> open(const QString& script)
{
    const QString program = QStandardPaths::findExecutable(QLatin1String(programName));
    if (program.isEmpty()) {
        return failure(QStringLiteral("No terminal program was found. Install a terminal application that provides "
                                      "x-terminal-emulator, then try again."));
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {QStringLiteral("-e"), script}, QString(), &pid)) {
        return failure(QStringLiteral("The terminal program could not be started."));
    }
    return pid;
}

} // namespace TerminalLauncher
