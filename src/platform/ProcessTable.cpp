#include "platform/ProcessTable.h"

#include "platform/ApplicationSupport.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <linux/magic.h>
#include <mutex>
#include <unordered_map>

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

// Reads a small file below an open folder into `buffer`; the byte count, or -1.
ssize_t readSmall(int folder, const char* relative, char* buffer, size_t capacity)
{
    const int fd = ::openat(folder, relative, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    size_t total = 0;
    while (total < capacity) {
        const ssize_t count = ::read(fd, buffer + total, capacity - total);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        total += static_cast<size_t>(count);
    }
    ::close(fd);
    return static_cast<ssize_t>(total);
}

// What a stat file says: "pid (comm) state ppid pgrp session tty_nr … starttime …". The name may hold
// blanks and parentheses, so it ends at the last ")".
struct StatLine {
    QByteArray comm;
    bool zombie = false;
    bool stopped = false;
    qint64 parent = 0;
    qint64 group = 0;
    qint64 tty = 0;
    qint64 terminalGroup = 0;
    qint64 flags = 0;
    qint64 startTicks = 0;
};

// The kernel's flag for its own threads (PF_KTHREAD).
constexpr qint64 kKernelThreadFlag = 0x00200000;

std::optional<StatLine> parseStat(const char* data, size_t size)
{
    const char* end = data + size;
    const char* open = static_cast<const char*>(std::memchr(data, '(', size));
    const char* close = end;
    while (close > data && close[-1] != ')') {
        --close;
    }
    if (open == nullptr || close <= open) {
        return std::nullopt;
    }
    StatLine line;
    line.comm = QByteArray(open + 1, close - 1 - (open + 1));
    // Fields after the name, counted from 0: state, ppid, pgrp, session, tty_nr, tpgid, flags, … starttime at 19.
    constexpr int kParentField = 1, kGroupField = 2, kTtyField = 4, kTerminalGroupField = 5, kFlagsField = 6,
                  kStartField = 19;
    const char* cursor = close;
    for (int field = 0; field <= kStartField; ++field) {
        while (cursor < end && *cursor == ' ') {
            ++cursor;
        }
        const char* start = cursor;
        while (cursor < end && *cursor != ' ' && *cursor != '\n') {
            ++cursor;
        }
        if (start == cursor) {
            return std::nullopt;
        }
        if (field == 0) {
            line.zombie = cursor - start == 1 && *start == 'Z';
            // "T" stopped by a signal, "t" by a tracer.
            line.stopped = cursor - start == 1 && (*start == 'T' || *start == 't');
            continue;
        }
        qint64* target = field == kParentField          ? &line.parent
                         : field == kGroupField         ? &line.group
                         : field == kTtyField           ? &line.tty
                         : field == kTerminalGroupField ? &line.terminalGroup
                         : field == kFlagsField         ? &line.flags
                         : field == kStartField         ? &line.startTicks
                                                        : nullptr;
        if (target == nullptr) {
            continue;
        }
        const auto value = number(QByteArray::fromRawData(start, cursor - start));
        if (!value) {
            return std::nullopt;
        }
        *target = *value;
    }
    return line;
}

// The effective user id in a status text's "Uid:" line (real, effective, saved, file-system).
std::optional<qint64> effectiveUser(const QByteArray& status)
{
    const QList<QByteArray> uids = statusField(status, "Uid");
    return uids.size() >= 2 ? number(uids.at(1)) : std::nullopt;
}

// Reads a whole small file through an open descriptor from its start; the byte count, or -1. A short read
// is the end: the kernel hands out a stat line whole, and a file ends where a read comes up short.
ssize_t readAgain(int fd, char* buffer, size_t capacity)
{
    size_t total = 0;
    while (total < capacity) {
        const ssize_t count = ::pread(fd, buffer + total, capacity - total, static_cast<off_t>(total));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return -1;
        }
        total += static_cast<size_t>(count);
        if (count == 0 || total < capacity) {
            break;
        }
    }
    return static_cast<ssize_t>(total);
}

bool isProcFileSystem(int fd)
{
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The kernel's boot id: a UUID; anything else (a fixture without one) turns the keeping off.
bool isBootID(const QByteArray& text)
{
    constexpr qsizetype longest = 64;
    return !text.isEmpty() && text.size() <= longest && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    });
}

// "<boot id> <boot time>\n" in the data folder.
QString bootRecordPath() { return applicationSupportPath(QStringLiteral("boot-time")); }

std::optional<qint64> keptBootSeconds(const QByteArray& bootID)
{
    constexpr qsizetype recordLimit = 256;
    const RegularFile::Contents record = RegularFile::read(bootRecordPath(), recordLimit);
    const QList<QByteArray> words = record.bytes.simplified().split(' ');
    if (!record.ok() || words.size() != 2 || words.at(0) != bootID) {
        return std::nullopt;
    }
    return number(words.at(1));
}

// Best effort: without the record, start times still hold for this run, only not across a restart.
void keepBootSeconds(const QByteArray& bootID, qint64 seconds)
{
    const QString folder = applicationSupportFolder();
    if (!QDir(folder).exists() && !makePrivateFolder(folder)) {
        return;
    }
    (void)AtomicFile::write(bootRecordPath(), bootID + ' ' + QByteArray::number(seconds) + '\n');
}

// Listings keep up to this many stat files open between calls: a quarter of the usual 1024 descriptors, so the
// rest of the app never runs short.
constexpr std::size_t kHeldStatLimit = 256;

// A process's user rarely changes without it starting a new program, which changes its name: listings
// remember users by process id, start and name instead of reading each status file every time.
constexpr qsizetype kUserCacheLimit = 4001;

// A process folder of a listing: its id and inode.
struct Listed {
    int pid = 0;
    ino_t folder = 0;
};

} // namespace

struct ProcessTable::UserCache {
    std::mutex lock;
    QHash<QByteArray, quint32> users;
    // The stat files of listed processes, kept open: opening and closing each one on every listing was most
    // of a listing's cost. A kept file stays bound to its process, so once that process has been reaped
    // reading it fails (even when the id has been given to a new process) and it is opened afresh. Only
    // the kernel's tree regenerates a file on every read, so a fixture tree is always opened anew.
    std::mutex statLock;
    std::unordered_map<int, UniqueFd> stats;

    // Reads the stat file of `pid` into `buffer`; the byte count, or -1.
    ssize_t readStat(int root, bool keep, int pid, char* buffer, size_t capacity)
    {
        if (const auto held = stats.find(pid); held != stats.end()) {
            const ssize_t size = readAgain(held->second.get(), buffer, capacity);
            if (size > 0) {
                return size;
            }
            stats.erase(held);
        }
        char relative[32];
        std::snprintf(relative, sizeof relative, "%d/stat", pid);
        UniqueFd file(::openat(root, relative, O_RDONLY | O_CLOEXEC));
        if (!file.valid()) {
            return -1;
        }
        const ssize_t size = readAgain(file.get(), buffer, capacity);
        if (keep && size > 0 && stats.size() < kHeldStatLimit) {
            stats.emplace(pid, std::move(file));
        }
        return size;
    }

    // Kernel threads never turn into anything else, and on a desktop they are most of the table: each is
    // read once and listed as first read while its folder stays listed. The folder's inode tells a reused
    // id apart (the kernel drops a process's folder when it is reaped).
    struct KernelThread {
        ino_t folder = 0;
        ProcessInfo info;
    };
    std::unordered_map<int, KernelThread> kernelThreads;

    // Forgets the files and kernel threads of processes that a listing no longer shows.
    void keepOnly(const std::vector<Listed>& sorted)
    {
        const auto listed = [&](int pid) {
            return std::binary_search(sorted.begin(), sorted.end(), Listed{pid, 0},
                                      [](const Listed& a, const Listed& b) { return a.pid < b.pid; });
        };
        std::erase_if(stats, [&](const auto& entry) { return !listed(entry.first); });
        std::erase_if(kernelThreads, [&](const auto& entry) { return !listed(entry.first); });
    }

    [[nodiscard]] const ProcessInfo* kernelThread(const Listed& entry) const
    {
        const auto found = kernelThreads.find(entry.pid);
        return found != kernelThreads.end() && found->second.folder == entry.folder ? &found->second.info : nullptr;
    }
};

struct ProcessTable::BootTime {
    std::mutex lock;
    QByteArray bootID;  // the boot whose time is held below
    qint64 seconds = 0;
};

ProcessTable::ProcessTable(QString procRoot, QString deviceRoot)
    : m_root(std::move(procRoot)),
      m_deviceRoot(std::move(deviceRoot)),
      m_users(std::make_shared<UserCache>()),
      m_boot(std::make_shared<BootTime>())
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
    const QByteArray bootID = readFile(m_root + QStringLiteral("/sys/kernel/random/boot_id")).trimmed();
    if (!isBootID(bootID)) {
        return kernelBootSeconds();
    }
    const std::lock_guard guard(m_boot->lock);
    if (m_boot->bootID == bootID) {
        return m_boot->seconds;
    }
    std::optional<qint64> seconds = keptBootSeconds(bootID);
    if (!seconds) {
        seconds = kernelBootSeconds();
        if (!seconds) {
            return std::nullopt;
        }
        keepBootSeconds(bootID, *seconds);
    }
    m_boot->bootID = bootID;
    m_boot->seconds = *seconds;
    return seconds;
}

qint64 ProcessTable::clockStep() const
{
    const auto kept = bootSeconds();
    const auto now = kernelBootSeconds();
    return kept && now ? *now - *kept : 0;
}

std::optional<qint64> ProcessTable::kernelBootSeconds() const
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
    const UniqueFd root(::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* folder = root.valid() ? ::fdopendir(::dup(root.get())) : nullptr;
    if (folder == nullptr) {
        return std::nullopt;
    }
    std::vector<Listed> pids;
    while (const dirent* entry = ::readdir(folder)) {
        // Only canonical decimal names: "012" or "+12" are not processes.
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9') {
            continue;
        }
        char* end = nullptr;
        errno = 0;
        const long pid = std::strtol(name, &end, 10);
        if (*end == '\0' && errno == 0 && pid <= std::numeric_limits<int>::max()) {
            pids.push_back(Listed{static_cast<int>(pid), entry->d_ino});
        }
    }
    ::closedir(folder);
    std::sort(pids.begin(), pids.end(), [](const Listed& a, const Listed& b) { return a.pid < b.pid; });
    // /proc/stat is costly to read on large machines: once per listing, not once per process.
    const auto boot = bootSeconds();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!boot || ticksPerSecond <= 0) {
        return std::vector<ProcessInfo>{};
    }
    const bool keep = isProcFileSystem(root.get());
    const std::lock_guard statGuard(m_users->statLock);
    m_users->keepOnly(pids);
    std::vector<ProcessInfo> processes;
    processes.reserve(pids.size());
    char buffer[4096];
    char relative[32];
    for (const Listed& entry : pids) {
        if (const ProcessInfo* remembered = m_users->kernelThread(entry)) {
            processes.push_back(*remembered);
            continue;
        }
        const int pid = entry.pid;
        m_users->kernelThreads.erase(pid);  // a folder of another process under the same id
        const ssize_t size = m_users->readStat(root.get(), keep, pid, buffer, sizeof buffer);
        const auto stat = size > 0 ? parseStat(buffer, static_cast<size_t>(size)) : std::nullopt;
        if (!stat) {
            continue;
        }
        QByteArray key = stat->comm;
        key += ':' + QByteArray::number(pid) + ':' + QByteArray::number(stat->startTicks);
        std::optional<quint32> user;
        {
            const std::lock_guard guard(m_users->lock);
            if (const auto found = m_users->users.constFind(key); found != m_users->users.constEnd()) {
                user = *found;
            }
        }
        if (!user) {
            std::snprintf(relative, sizeof relative, "%d/status", pid);
            const ssize_t length = readSmall(root.get(), relative, buffer, sizeof buffer);
            const auto effective = length > 0 ? effectiveUser(QByteArray(buffer, length)) : std::nullopt;
            if (!effective) {
                continue;
            }
            user = static_cast<quint32>(*effective);
            const std::lock_guard guard(m_users->lock);
            if (m_users->users.size() >= kUserCacheLimit) {
                m_users->users.clear();
            }
            m_users->users.insert(key, *user);
        }
        ProcessInfo process;
        process.pid = pid;
        process.parent = static_cast<int>(stat->parent);
        process.uid = *user;
        process.zombie = stat->zombie;
        process.ttyDevice = static_cast<quint32>(stat->tty);
        process.stopped = stat->stopped;
        process.processGroup = static_cast<int>(stat->group);
        process.terminalGroup = static_cast<int>(stat->terminalGroup);
        process.startSeconds = *boot + stat->startTicks / ticksPerSecond;
        process.shortName = printable(QString::fromUtf8(stat->comm));
        if (stat->flags & kKernelThreadFlag) {
            m_users->stats.erase(pid);  // never read again: its file would only make every spawn's copy larger
            m_users->kernelThreads[pid] = {entry.folder, process};
        }
        processes.push_back(std::move(process));
    }
    return processes;
}

std::optional<ProcessInfo> ProcessTable::info(int pid) const { return info(pid, bootSeconds()); }

std::optional<ProcessInfo> ProcessTable::info(int pid, std::optional<qint64> boot) const
{
    if (pid < 1) {
        return std::nullopt;
    }
    const QByteArray text = readFile(processPath(pid, "stat"));
    const auto stat = parseStat(text.constData(), static_cast<size_t>(text.size()));
    const auto uid = effectiveUser(readFile(processPath(pid, "status")));
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!stat || !uid || !boot || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    ProcessInfo process;
    process.pid = pid;
    process.parent = static_cast<int>(stat->parent);
    process.uid = static_cast<quint32>(*uid);
    process.zombie = stat->zombie;
    process.ttyDevice = static_cast<quint32>(stat->tty);
    process.stopped = stat->stopped;
    process.processGroup = static_cast<int>(stat->group);
    process.terminalGroup = static_cast<int>(stat->terminalGroup);
    process.startSeconds = *boot + stat->startTicks / ticksPerSecond;
    process.shortName = printable(QString::fromUtf8(stat->comm));
    return process;
}

QString ProcessTable::executablePath(int pid) const { return printable(readLink(processPath(pid, "exe"))); }

std::optional<FileIdentity> ProcessTable::executableFile(int pid) const
{
    struct stat info {};
    if (::stat(QFile::encodeName(processPath(pid, "exe")).constData(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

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

QString ProcessTable::terminalPath(quint32 device) const
{
    const QString name = terminalName(device);
    return name == QLatin1String("??") ? QString() : m_deviceRoot + QLatin1Char('/') + name;
}

std::optional<quint32> ProcessTable::standardInputTerminal(int pid) const
{
    struct stat info {};
    const QByteArray path = QFile::encodeName(processPath(pid, "fd/0"));
    if (::stat(path.constData(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return std::nullopt;
    }
    // Encoded as the kernel encodes tty_nr (see terminalName).
    const unsigned major = ::major(info.st_rdev);
    const unsigned minor = ::minor(info.st_rdev);
    return quint32((minor & 0xff) | ((major & 0xfff) << 8) | ((minor & ~0xffu) << 12));
}

} // namespace platform
