#pragma once

#include "platform/ProcessTable.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// A /proc tree with hand-made processes.
class ProcFixture {
public:
    static constexpr qint64 kBoot = 1'800'000'000;

    ProcFixture() : m_root(TestEnvironment::path("proc")), m_devices(TestEnvironment::path("dev"))
    {
        QDir().mkpath(m_devices);
        TestEnvironment::writeFile(m_root + "/stat", "cpu  1 2 3\nbtime " + QByteArray::number(kBoot) + "\nprocesses 9\n");
    }

    // A process started `startTicks` clock ticks after boot. In `Terminal::held` it leads the process group
    // that holds its terminal, as a program run from a shell does; in `Terminal::background` it leads a group
    // of its own while another holds the terminal.
    enum class Terminal { notHeld, held, background };
    void add(int pid, const QByteArray& comm, quint32 uid, char state, quint32 tty, qint64 startTicks,
             const QString& exe = {}, int parent = 1, quint32 flags = 4194560, Terminal terminal = Terminal::notHeld)
    {
        const int group = terminal == Terminal::notHeld ? 1 : pid;
        const int terminalGroup = terminal == Terminal::held ? pid : terminal == Terminal::background ? pid + 1 : -1;
        addGrouped(pid, comm, uid, state, tty, startTicks, parent, group, terminalGroup, flags);
        if (!exe.isEmpty()) {
            QFile::link(exe, folder(pid) + "/exe");
        }
    }

    // A process of the process group `group`, on a terminal whose foreground group is `terminalGroup`.
    void addGrouped(int pid, const QByteArray& comm, quint32 uid, char state, quint32 tty, qint64 startTicks, int parent,
                    int group, int terminalGroup, quint32 flags = 4194560)
    {
        const QString dir = folder(pid);
        QByteArray stat = QByteArray::number(pid) + " (" + comm + ") " + state + ' ' + QByteArray::number(parent) + ' '
                          + QByteArray::number(group) + " 1 " + QByteArray::number(tty) + ' '
                          + QByteArray::number(terminalGroup) + ' ' + QByteArray::number(flags);
        for (int i = 0; i < 12; ++i) {
            stat += " 0";
        }
        stat += ' ' + QByteArray::number(startTicks) + " 1000 200 0\n";
        TestEnvironment::writeFile(dir + "/stat", stat);
        const QByteArray id = QByteArray::number(uid);
        TestEnvironment::writeFile(dir + "/status", "Name:\tx\nState:\tS (sleeping)\nTracerPid:\t0\nUid:\t" + id + "\t" + id +
                                                        "\t" + id + "\t" + id + "\nGid:\t0\t0\t0\t0\n");
    }

    // A kernel thread as kthreadd starts them: root's, no terminal, the kernel-thread flag set.
    void addKernelThread(int pid, const QByteArray& comm, qint64 startTicks)
    {
        add(pid, comm, 0, 'S', 0, startTicks, {}, 2, 0x00208040);
    }

    [[nodiscard]] QString folder(int pid) const { return m_root + "/" + QString::number(pid); }

    void link(int pid, const QString& entry, const QString& target)
    {
        QDir().mkpath(QFileInfo(m_root + "/" + QString::number(pid) + "/" + entry).absolutePath());
        QFile::link(target, m_root + "/" + QString::number(pid) + "/" + entry);
    }

    void write(int pid, const QString& entry, const QByteArray& contents)
    {
        TestEnvironment::writeFile(m_root + "/" + QString::number(pid) + "/" + entry, contents);
    }

    [[nodiscard]] platform::ProcessTable table() const { return platform::ProcessTable(m_root, m_devices); }
    // The folder the table finds devices in.
    [[nodiscard]] const QString& devices() const { return m_devices; }

private:
    QString m_root;
    QString m_devices;
};
