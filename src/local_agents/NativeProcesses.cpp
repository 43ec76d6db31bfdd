/*
 * Turns one reading of the process table into records or text lines, and describes a single
 * process's arguments and open files. For both table forms a name goes through commandOf, which
 * looks up the executable's path just for the current user's processes, while terminal and start
 * time pass through ttyName and startString. Those helpers share process-wide caches behind two
 * mutexes, so repeated readings skip lookups already done. Arguments and open files are read
 * afresh on each call.
 */
#include "local_agents/NativeProcesses.h"

#include "platform/TextBlanks.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <unistd.h>

#include <mutex>

namespace NativeProcesses {

namespace {

// Each cache is emptied before it would grow past this many entries.
constexpr qsizetype kCacheLimit = 4001;

// commandLock guards commands alone; cacheLock guards both ttyNames and startStrings. Hold the
// matching lock for every lookup and insert, and copy the value out before releasing it.
struct Caches {
    std::mutex commandLock;
    QHash<QString, QString> commands; // "pid:start:name" -> resolved command
    std::mutex cacheLock;
    QHash<quint32, QString> ttyNames;
    QHash<qint64, QString> startStrings;
};

Caches& caches()
{
    static Caches shared;
    return shared;
}

QString withoutExe(const QString& name)
{
    return name.endsWith(QLatin1String(".exe")) ? name.left(name.size() - 4) : name;
}

// The kernel keeps only the first 15 bytes of a program's name; a full-length short name matches a longer file name.
constexpr qsizetype kShortNameBytes = 15;

// Compares UTF-8 bytes, not characters, because the kernel cuts by bytes. "gnome-terminal-" has 15
// bytes, so it matches the file "gnome-terminal-server"; a shorter name such as "gnome" must equal
// the file name in full.
bool sameProgram(const QString& file, const QString& name)
{
    if (file == name) {
        return true;
    }
    const QByteArray shortName = name.toUtf8();
    return shortName.size() == kShortNameBytes && file.toUtf8().startsWith(shortName);
}

QString command(const platform::ProcessTable& source, int pid, const QString& comm)
{
    const QString name = withoutExe(comm);
    const QString path = source.executablePath(pid);
    if (path.isEmpty()) {
        return name;
    }
    // Tested before the names are compared, so a bundle's program keeps its path even when its
    // short name differs.
    if (path.contains(QLatin1String(".app/Contents/MacOS/"))) {
        return path;
    }
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and takes the whole path. The
    // suffix is dropped for the comparison only; a path that is returned keeps it.
    const QString file = withoutExe(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    return sameProgram(file, name) ? path : name;
}

QString command(const platform::ProcessTable& source, int pid, const QString& comm, qint64 started)
{
    auto& state = caches();
    // A process keeps its id and start time through an exec, but not its short name: read between a
    // fork and its exec (tmux starting a pane's program, a shell or node starting one), it was the program
    // that forked it, and must not stay that.
    const QString key = QString::number(pid) + QLatin1Char(':') + QString::number(started) + QLatin1Char(':') + comm;
    {
        const std::lock_guard lock(state.commandLock);
        const auto hit = state.commands.constFind(key);
        if (hit != state.commands.constEnd()) {
            return *hit;
        }
    }
    // Resolved with the lock released, so a slow lookup doesn't hold up other threads. Two threads
    // may resolve the same key at once; the later insert then replaces the earlier one.
    QString value = command(source, pid, comm);
    const std::lock_guard lock(state.commandLock);
    if (state.commands.size() >= kCacheLimit) {
        state.commands.clear();
    }
    state.commands.insert(key, value);
    return value;
}

QString ttyName(const platform::ProcessTable& source, quint32 device)
{
    // Device 0 means no terminal and is answered before the lock or the cache is touched.
    if (device == 0) {
        return QStringLiteral("??");
    }
    auto& state = caches();
    const std::lock_guard lock(state.cacheLock);
    const auto hit = state.ttyNames.constFind(device);
    if (hit != state.ttyNames.constEnd()) {
        return *hit;
    }
    const QString name = source.terminalName(device);
    state.ttyNames.insert(device, name);
    return name;
}

// TerminalReach parses this text back and compares it with the process's start in seconds, so the
// format must keep whole seconds and stay readable by ExternalAgents::startDate. The C locale
// keeps day and month names English whatever the user's settings.
QString startString(qint64 seconds)
{
    auto& state = caches();
    const std::lock_guard lock(state.cacheLock);
    const auto hit = state.startStrings.constFind(seconds);
    if (hit != state.startStrings.constEnd()) {
        return *hit;
    }
    if (state.startStrings.size() >= kCacheLimit) {
        state.startStrings.clear();
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    const QString text = QLocale::c().toString(local, QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
    state.startStrings.insert(seconds, text);
    return text;
}

} // namespace

namespace {

// Another user's process keeps its short name as it stands, with no path lookup and no cache
// entry.
QString commandOf(const platform::ProcessTable& source, const platform::ProcessInfo& process, quint32 me)
{
    return process.uid == me ? command(source, process.pid, process.shortName, process.startSeconds) : process.shortName;
}

} // namespace

std::optional<QList<ExternalProcess>> processes(const platform::ProcessTable& source)
{
    const auto listed = source.list();
    if (!listed) {
        return std::nullopt;
    }
    const quint32 me = ::getuid();
    QList<ExternalProcess> found;
    found.reserve(static_cast<qsizetype>(listed->size()));
    for (const platform::ProcessInfo& process : *listed) {
        ExternalProcess record;
        record.executable = TextBlanks::trimmedSpacesAndTabs(commandOf(source, process, me)).toString();
        // A name of nothing but spaces and tabs is empty after trimming and is dropped here, like
        // a zombie.
        if (process.zombie || record.executable.isEmpty()) {
            continue;
        }
        record.pid = process.pid;
        record.parent = process.parent;
        record.started = startString(process.startSeconds);
        record.tty = ttyName(source, process.ttyDevice);
        record.uid = static_cast<int>(process.uid);
        found.append(std::move(record));
    }
    return found;
}

std::optional<QString> table(const platform::ProcessTable& source)
{
    const auto processes = source.list();
    if (!processes) {
        return std::nullopt;
    }
    const quint32 me = ::getuid();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(processes->size()));
    for (const platform::ProcessInfo& process : *processes) {
        const QString name = commandOf(source, process, me);
        // The command comes last because a path may contain spaces. The start text alone fills
        // five words, so the command begins at the eleventh.
        lines.append(QString::number(process.pid) + QLatin1Char(' ') + QString::number(process.parent) +
                     QLatin1Char(' ') + QString::number(process.uid) + QLatin1Char(' ') +
                     (process.zombie ? QLatin1Char('Z') : QLatin1Char('S')) + QLatin1Char(' ') +
                     ttyName(source, process.ttyDevice) + QLatin1Char(' ') + startString(process.startSeconds) +
                     QLatin1Char(' ') + name);
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList argumentList(int pid, const platform::ProcessTable& source) { return source.arguments(pid); }

QString openFiles(int pid, const platform::ProcessTable& source)
{
    QStringList lines;
    const QString folder = source.workingFolder(pid);
    if (!folder.isEmpty()) {
        lines << QStringLiteral("fcwd") << QLatin1Char('n') + folder;
    }
    for (const platform::OpenFile& file : source.openFiles(pid)) {
        const QLatin1Char mode = file.mode == platform::OpenMode::readWrite ? QLatin1Char('u')
                                 : file.mode == platform::OpenMode::write    ? QLatin1Char('w')
                                                                             : QLatin1Char('r');
        // Descriptor 3 open for reading and writing on /tmp/a gives "f3", "au", "n/tmp/a"; the "f"
        // line opens each entry.
        lines << QLatin1Char('f') + QString::number(file.descriptor) << QStringLiteral("a") + mode
              << QLatin1Char('n') + file.path;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace NativeProcesses
