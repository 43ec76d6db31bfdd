// The /proc text behind the native process table: a process's stat, status, cmdline and environ files
// and the system's stat, written into a stand-in /proc and read through the process table.
#include "FuzzInput.h"

#include "local_agents/NativeProcesses.h"
#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString& procRoot()
{
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/skelbrune-fuzz-proc-XXXXXX"));
    static const QString root = [] {
        QDir().mkpath(folder.path() + QStringLiteral("/proc/4242"));
        QDir().mkpath(folder.path() + QStringLiteral("/dev"));
        return folder.path();
    }();
    return root;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The files' texts, separated by "@": stat, status, cmdline, environ, the system's stat.
    const QList<QByteArray> parts = fuzzBytes(data, size).split('@');
    const QString proc = procRoot() + QStringLiteral("/proc");
    const char* const names[] = {"4242/stat", "4242/status", "4242/cmdline", "4242/environ", "stat"};
    for (qsizetype i = 0; i < 5; ++i) {
        write(proc + u'/' + QLatin1String(names[i]), parts.value(i));
    }
    const platform::ProcessTable table(proc, procRoot() + QStringLiteral("/dev"));
    (void)NativeProcesses::table(table);
    (void)NativeProcesses::processes(table);
    (void)NativeProcesses::argumentList(4242, table);
    (void)NativeProcesses::openFiles(4242, table);
    (void)table.environmentValue(4242, QStringLiteral("HOME"));
    (void)table.tracerPid(4242);
    return 0;
}
