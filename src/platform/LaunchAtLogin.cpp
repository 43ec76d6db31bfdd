#include "platform/LaunchAtLogin.h"

#include "platform/AtomicFile.h"
#include "platform/ConfigFolders.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace platform::LaunchAtLogin {

namespace {

// Far more than any entry needs; the folder is the user's, so anything may stand at the entry's name.
constexpr qsizetype entryLimit = 64 * 1024;

Failure failure(QString sentence)
{
    sentence = sentence.trimmed();
    if (!sentence.isEmpty() && !sentence.endsWith(QLatin1Char('.'))) {
        sentence += QLatin1Char('.');
    }
    if (!sentence.isEmpty()) {
        sentence[0] = sentence[0].toUpper();
    }
    return Failure{QStringLiteral("Skelbrune.LaunchAtLogin"), 1, sentence};
}

// One argument of Exec: quoted, with ", `, $ and \ escaped; then the string rule doubles every
// backslash, and % becomes %% so it is not read as a field code.
QString execArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString desktopFilePath()
{
    return ConfigFolders::configHome() + QStringLiteral("/autostart/skelbrune.desktop");
}

bool isEnabled()
{
    // Never waits: a FIFO or a folder at the entry's name is no entry the desktop would start.
    const RegularFile::Contents entry = RegularFile::read(desktopFilePath(), entryLimit);
    if (!entry.ok()) {
        return false;
    }
    const QStringList lines = QString::fromUtf8(entry.bytes).split(QLatin1Char('\n'));
    for (const QString& text : lines) {
        const QString line = text.trimmed();
        if (line.startsWith(QLatin1String("Hidden"))) {
            const QString value = line.section(QLatin1Char('='), 1).trimmed();
            if (line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Hidden")
                && value == QLatin1String("true")) {
                return false;
            }
        }
    }
    return true;
}

QString entryText(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Skelbrune\nExec=") + execArgument(program)
           + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
}

Status setEnabled(bool on, const QString& program)
{
    const QString path = desktopFilePath();
    if (!on) {
        QFile file(path);
        if (file.exists() && !file.remove()) {
            return failure(file.errorString());
        }
        return Done{};
    }
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r')) || !QDir::isAbsolutePath(program)) {
        return failure(QStringLiteral("Skelbrune's own program path can't be written into a desktop entry."));
    }
    std::error_code error;
    std::filesystem::create_directories(QFileInfo(path).path().toStdString(), error);
    if (error) {
        return failure(QString::fromStdString(error.message()));
    }
    if (const Status written = AtomicFile::write(path, entryText(program).toUtf8()); !written) {
        return failure(written.error());
    }
    return Done{};
}

} // namespace platform::LaunchAtLogin
