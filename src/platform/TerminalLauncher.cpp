#include "platform/TerminalLauncher.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <stdlib.h>

namespace TerminalLauncher {

namespace {

Failure failure(const QString& message) { return Failure{QStringLiteral("Skelbrune.Terminal"), 1, message}; }

bool plainPath(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^/[A-Za-z0-9._/-]*$"));
    return plain.match(path).hasMatch();
}

} // namespace

Result<QString> scriptFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = plainPath(runtime) ? runtime : QStringLiteral("/tmp");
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
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {QStringLiteral("-e"), script}, QString(), &pid)) {
        return failure(QStringLiteral("The terminal program could not be started."));
    }
    return pid;
}

} // namespace TerminalLauncher
