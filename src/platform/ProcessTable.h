#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// One process as the kernel describes it.
struct ProcessInfo {
    int pid = 0;
    int parent = 0;
    quint32 uid = 0;         // effective user id
    bool zombie = false;
    bool stopped = false;    // stopped by a signal (Ctrl-Z) or a tracer
    quint32 ttyDevice = 0;   // controlling terminal's device number, 0 when there is none
    int processGroup = 0;
    int terminalGroup = 0;   // the foreground process group of its terminal; -1 when it has none
    qint64 startSeconds = 0; // start time, whole seconds since 1970 counted from the kept boot time
    QString shortName;       // the kernel's short command name

    bool operator==(const ProcessInfo&) const = default;
};

// Which file a path leads to, whatever its name: the device and inode behind it.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

enum class OpenMode { read, write, readWrite };

// One open descriptor that refers to a file-system object.
struct OpenFile {
    int descriptor = 0;
    OpenMode mode = OpenMode::read;
    QString path;

    bool operator==(const OpenFile&) const = default;
};

// Reads processes from a /proc tree. The root can point at a fixture tree; the system table reads /proc and /dev.
// Every call is thread-safe and reads afresh, except that `list()` remembers each process's user by its
// id, start and name (a new program gets a new name), and reads a kernel thread once: it is listed as
// first read (its name included) for as long as its folder stays in the listing. A process that is gone or
// unreadable gives the empty answer. Copies share what they remember.
//
// Start times count from the boot time as first seen during the boot (the tree's boot id), kept in the
// data folder as "boot-time": the kernel's own figure moves with every step of the wall clock (a late time
// sync), and start times name outside agents for the whole of their lives. Without a boot id the kernel's
// figure is read each time.
class ProcessTable final {
public:
    explicit ProcessTable(QString procRoot = QStringLiteral("/proc"), QString deviceRoot = QStringLiteral("/dev"));

    // The table of the running system.
    [[nodiscard]] static const ProcessTable& system();

    // Every process with an id of 1 or more, in ascending id order; nothing when the tree cannot be read.
    [[nodiscard]] std::optional<std::vector<ProcessInfo>> list() const;
    // One process; nothing when it has gone or cannot be read.
    [[nodiscard]] std::optional<ProcessInfo> info(int pid) const;
    // The executable's path; empty when it cannot be read.
    [[nodiscard]] QString executablePath(int pid) const;
    // The executable file itself (an upgrade that replaced it is another file); nothing when it cannot be read.
    [[nodiscard]] std::optional<FileIdentity> executableFile(int pid) const;
    // argv, the program name first; empty when it cannot be read.
    [[nodiscard]] QStringList arguments(int pid) const;
    // The value of variable `name` in the environment the process started with; nothing when it is not set
    // or cannot be read (another user's process).
    [[nodiscard]] std::optional<QString> environmentValue(int pid, const QString& name) const;
    // The working folder, control characters written as "?"; empty when it cannot be read.
    [[nodiscard]] QString workingFolder(int pid) const;
    // Open descriptors on file-system objects, in descriptor order; control characters in paths written as "?".
    [[nodiscard]] std::vector<OpenFile> openFiles(int pid) const;
    // The id of the process tracing `pid` (0 when untraced); nothing when it cannot be read.
    [[nodiscard]] std::optional<int> tracerPid(int pid) const;
    // The terminal's name below the device folder ("pts/3", "tty1"), "??" for device 0 or an unknown device.
    [[nodiscard]] QString terminalName(quint32 device) const;
    // The terminal's path in the device folder; empty for device 0 or an unknown device.
    [[nodiscard]] QString terminalPath(quint32 device) const;
    // The terminal the process reads as its standard input, numbered as `ProcessInfo::ttyDevice`; nothing when
    // that is no terminal (a pipe, /dev/null) or cannot be read.
    [[nodiscard]] std::optional<quint32> standardInputTerminal(int pid) const;
    // How far the wall clock has been stepped since the boot time was kept, in seconds: the kernel's boot
    // time now less the kept one. 0 when none is kept or it cannot be read.
    [[nodiscard]] qint64 clockStep() const;

private:
    [[nodiscard]] QString processPath(int pid, const char* entry) const;
    [[nodiscard]] std::optional<qint64> bootSeconds() const;
    [[nodiscard]] std::optional<qint64> kernelBootSeconds() const;
    [[nodiscard]] std::optional<ProcessInfo> info(int pid, std::optional<qint64> boot) const;

    struct UserCache;
    struct BootTime;

    QString m_root;
    QString m_deviceRoot;
    std::shared_ptr<UserCache> m_users;
    std::shared_ptr<BootTime> m_boot;
};

} // namespace platform
