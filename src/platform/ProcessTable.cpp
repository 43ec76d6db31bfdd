#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr qsizetype kMaxFileBytes = 8 * 1024 * 1024;
// The first and last major numbers of pseudo-terminal followers, 256 terminals each.
constexpr unsigned kFirstPtsMajor = 136;
constexpr unsigned kLastPtsMajor = 143;

QByteArray readFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray data;
    char buffer[16384];
    while (data.size() < kMaxFileBytes) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        data.append(buffer, count);
    }
    ::close(fd);
    return data;
}

QString readLink(const QString& path)
{
    char buffer[4096];
    const ssize_t count = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    if (count <= 0 || count >= static_cast<ssize_t>(sizeof buffer)) {
        return {};
    }
    return QString::fromUtf8(buffer, count);
}

// The entry names of a folder, without "." and ".."; nothing when it cannot be opened.
std::optional<QStringList> directoryNames(const QString& path)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (dir == nullptr) {
        return std::nullopt;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            names.append(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Names and paths end up in line-based text; a control character there could forge a line.
QString printable(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('?');
        }
    }
    return text;
}

// The value of "Key:" in a status file, as its whitespace-separated words.
QList<QByteArray> statusField(const QByteArray& status, const QByteArray& key)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(key) && line.size() > key.size() && line.at(key.size()) == ':') {
            return line.mid(key.size() + 1).simplified().split(' ');
        }
    }
    return {};
}

std::optional<qint64> number(const QByteArray& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ProcessTable::ProcessTable(QString procRoot, QString deviceRoot)
    : m_root(std::move(procRoot)), m_deviceRoot(std::move(deviceRoot))
{
}

const ProcessTable& ProcessTable::system()
{
    static const ProcessTable table;
    return table;
}

QString ProcessTable::processPath(int pid, const char* entry) const
{
    return m_root + QLatin1Char('/') + QString::number(pid) + QLatin1Char('/') + QLatin1String(entry);
}

std::optional<qint64> ProcessTable::bootSeconds() const
{
    for (const QByteArray& line : readFile(m_root + QStringLiteral("/stat")).split('\n')) {
        if (line.startsWith("btime ")) {
            return number(line.mid(6).trimmed());
        }
    }
    return std::nullopt;
}

std::optional<std::vector<ProcessInfo>> ProcessTable::list() const
{
    const auto names = directoryNames(m_root);
    if (!names) {
        return std::nullopt;
    }
    std::vector<int> pids;
    for (const QString& name : *names) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (ok && pid >= 1 && name == QString::number(pid)) {
            pids.push_back(pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    // /proc/stat is costly to read on large machines: once per listing, not once per process.
    const auto boot = bootSeconds();
    std::vector<ProcessInfo> processes;
    processes.reserve(pids.size());
    for (const int pid : pids) {
        if (auto process = info(pid, boot)) {
            processes.push_back(std::move(*process));
        }
    }
    return processes;
}

std::optional<ProcessInfo> ProcessTable::info(int pid) const { return info(pid, bootSeconds()); }

std::optional<ProcessInfo> ProcessTable::info(int pid, std::optional<qint64> boot) const
{
    if (pid < 1) {
        return std::nullopt;
    }
    // "pid (comm) state ppid pgrp session tty_nr … starttime …"; comm may hold blanks and parentheses.
    const QByteArray stat = readFile(processPath(pid, "stat"));
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr int kStateField = 0, kParentField = 1, kTtyField = 4, kStartField = 19;
    if (fields.size() <= kStartField) {
        return std::nullopt;
    }
    const QList<QByteArray> uids = statusField(readFile(processPath(pid, "status")), "Uid");
    const auto parent = number(fields.at(kParentField));
    const auto tty = number(fields.at(kTtyField));
    const auto startTicks = number(fields.at(kStartField));
    const auto uid = uids.size() >= 2 ? number(uids.at(1)) : std::nullopt;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!parent || !tty || !startTicks || !uid || !boot || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    ProcessInfo process;
    process.pid = pid;
    process.parent = static_cast<int>(*parent);
    process.uid = static_cast<quint32>(*uid);
    process.zombie = fields.at(kStateField) == "Z";
    process.ttyDevice = static_cast<quint32>(*tty);
    process.startSeconds = *boot + *startTicks / ticksPerSecond;
    process.shortName = printable(QString::fromUtf8(stat.mid(open + 1, close - open - 1)));
    return process;
}

QString ProcessTable::executablePath(int pid) const { return printable(readLink(processPath(pid, "exe"))); }

QStringList ProcessTable::arguments(int pid) const
{
    QByteArray area = readFile(processPath(pid, "cmdline"));
    if (area.isEmpty()) {
        return {};
    }
    if (area.endsWith('\0')) {
        area.chop(1);
    }
    QStringList arguments;
    for (const QByteArray& argument : area.split('\0')) {
        arguments.append(QString::fromUtf8(argument));
    }
    return arguments;
}

std::optional<QString> ProcessTable::environmentValue(int pid, const QString& name) const
{
    const QByteArray prefix = name.toUtf8() + '=';
    for (const QByteArray& entry : readFile(processPath(pid, "environ")).split('\0')) {
        if (entry.startsWith(prefix)) {
            return QString::fromUtf8(entry.mid(prefix.size()));
        }
    }
    return std::nullopt;
}

QString ProcessTable::workingFolder(int pid) const { return printable(readLink(processPath(pid, "cwd"))); }

std::vector<OpenFile> ProcessTable::openFiles(int pid) const
{
    std::vector<int> descriptors;
    for (const QString& name : directoryNames(processPath(pid, "fd")).value_or(QStringList())) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (ok && fd >= 0) {
            descriptors.push_back(fd);
        }
    }
    std::sort(descriptors.begin(), descriptors.end());
    std::vector<OpenFile> files;
    const QString fdFolder = processPath(pid, "fd/");
    const QString infoFolder = processPath(pid, "fdinfo/");
    for (const int fd : descriptors) {
        const QString path = printable(readLink(fdFolder + QString::number(fd)));
        // Sockets, pipes and anonymous descriptors read as "socket:[…]" and the like.
        if (!path.startsWith(QLatin1Char('/'))) {
            continue;
        }
        const QList<QByteArray> flags = statusField(readFile(infoFolder + QString::number(fd)), "flags");
        bool ok = false;
        const qint64 value = flags.isEmpty() ? 0 : flags.first().toLongLong(&ok, 8);
        if (!ok) {
            continue;
        }
        const qint64 access = value & O_ACCMODE;
        const OpenMode mode = access == O_RDWR ? OpenMode::readWrite
                              : access == O_WRONLY ? OpenMode::write
                                                   : OpenMode::read;
        files.push_back(OpenFile{fd, mode, path});
    }
    return files;
}

std::optional<int> ProcessTable::tracerPid(int pid) const
{
    const QList<QByteArray> tracer = statusField(readFile(processPath(pid, "status")), "TracerPid");
    if (tracer.isEmpty()) {
        return std::nullopt;
    }
    const auto value = number(tracer.first());
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

QString ProcessTable::terminalName(quint32 device) const
{
    if (device == 0) {
        return QStringLiteral("??");
    }
    // The kernel's encoding of tty_nr: 12 bits of major in 8..19, minor in 0..7 and 20..31.
    const unsigned major = (device >> 8) & 0xfff;
    const unsigned minor = (device & 0xff) | ((device >> 12) & 0xfff00);
    if (major >= kFirstPtsMajor && major <= kLastPtsMajor) {
        return QStringLiteral("pts/") + QString::number((major - kFirstPtsMajor) * 256 + minor);
    }
    const dev_t wanted = makedev(major, minor);
    for (const QString& name : directoryNames(m_deviceRoot).value_or(QStringList())) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(m_deviceRoot + QLatin1Char('/') + name);
        if (::lstat(path.constData(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == wanted) {
            return printable(name);
        }
    }
    return QStringLiteral("??");
}

} // namespace platform
