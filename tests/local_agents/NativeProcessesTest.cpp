/*
 * Checks how running processes are read from /proc and turned into ps-like text, and how that text
 * is parsed back. Some tests start real children and compare the result with ps; others build a
 * fake process tree whose names, users, devices and descriptors are chosen to hit one rule each.
 * The later tests keep one table object while the processes beneath it change, because what a
 * table remembers between listings is the behaviour under test. Their order of listing and
 * changing therefore matters.
 */
#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"
#include "support/ChildProcess.h"
#include "support/ProcFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

// The trailing "=" gives the column an empty header, so ps prints the value alone. Collapsing
// whitespace turns the padded day in lstart into the single-spaced form the table uses.
QString psField(pid_t pid, const QString& field)
{
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-o"), field + QLatin1Char('='), QStringLiteral("-p"), QString::number(pid)});
    ps.waitForFinished(-1);
    return QString::fromUtf8(ps.readAllStandardOutput()).simplified();
}

// Splits on every single space, so a doubled separator in the table would show up as an extra
// empty field. An empty list means the pid has no line.
QStringList lineOf(const QString& table, pid_t pid)
{
    for (const QString& line : table.split(QLatin1Char('\n'))) {
        if (line.section(QLatin1Char(' '), 0, 0) == QString::number(pid)) {
            return line.split(QLatin1Char(' '));
        }
    }
    return {};
}

} // namespace

TEST(NativeProcesses, listsLiveChildrenAsPsDoes)
{
    const QString in = TestEnvironment::writeFile(TestEnvironment::path("in.txt"), "input");
    const QString log = TestEnvironment::path("log.txt");
    const QString rw = TestEnvironment::path("rw.txt");
    const QString folder = QDir(TestEnvironment::home()).canonicalPath();
    const QString program = TestEnvironment::fake("fake-copy");
    ChildProcess::Options files;
    files.stdinFile = in;
    files.stderrFile = log;
    files.readWriteFile = rw;
    files.workingFolder = folder;
    // The empty middle argument must survive: argumentList is expected to return it as an entry of
    // its own.
    ChildProcess plain(program, {QStringLiteral("one"), QString(), QStringLiteral("two words")}, files);
    ChildProcess::Options withTerminal;
    withTerminal.ownTerminal = true;
    ChildProcess terminal(program, {}, withTerminal);
    // Waiting for this line ensures that the child has started its program and isn't caught
    // between fork and exec when the table is read.
    ASSERT_EQ(plain.firstLine(), "ready");
    ASSERT_EQ(terminal.firstLine(), "ready");

    const auto table = NativeProcesses::table();
    ASSERT_TRUE(table.has_value());
    for (ChildProcess* child : {&plain, &terminal}) {
        const QStringList fields = lineOf(*table, child->pid());
        // Pid, parent, user, state and terminal make five fields, the start time five more
        // (weekday, month, day, time, year), and the program is the eleventh.
        ASSERT_EQ(fields.size(), 11) << table->toStdString();
        EXPECT_EQ(fields.at(1), QString::number(::getpid()));
        EXPECT_EQ(fields.at(2), QString::number(::getuid()));
        EXPECT_EQ(fields.at(3), "S");
        const QString psTerminal = psField(child->pid(), QStringLiteral("tty"));
        EXPECT_EQ(fields.at(4), psTerminal == QLatin1String("?") ? QStringLiteral("??") : psTerminal);
        EXPECT_EQ(fields.mid(5, 5).join(QLatin1Char(' ')), psField(child->pid(), QStringLiteral("lstart")));
        EXPECT_EQ(fields.at(10), program);
    }
    EXPECT_EQ(lineOf(*table, plain.pid()).at(4), "??");
    EXPECT_TRUE(lineOf(*table, terminal.pid()).at(4).startsWith(QLatin1String("pts/")));

    // The parser reads the same text back.
    const auto mine = ExternalAgents::processes(*table, static_cast<int>(::getuid()));
    const auto found = std::find_if(mine.begin(), mine.end(), [&](const ExternalProcess& p) { return p.pid == plain.pid(); });
    ASSERT_NE(found, mine.end());
    EXPECT_EQ(found->parent, ::getpid());
    EXPECT_EQ(found->tty, "??");

    EXPECT_EQ(NativeProcesses::argumentList(plain.pid()),
              QStringList({program, QStringLiteral("one"), QString(), QStringLiteral("two words")}));
    // Descriptors the child inherited beyond these may follow.
    const QStringList opened = NativeProcesses::openFiles(plain.pid()).split(QLatin1Char('\n'));
    // Each descriptor gives an "f" line, an access line ("ar" read, "aw" write, "au" both) and an
    // "n" line with the path. The working folder has no access line, so 2 + 3 × 3 makes 11.
    EXPECT_EQ(opened.mid(0, 11),
              QStringList({"fcwd", "n" + folder, "f0", "ar", "n" + QFileInfo(in).canonicalFilePath(), "f2", "aw",
                           "n" + QFileInfo(log).canonicalFilePath(), "f3", "au", "n" + QFileInfo(rw).canonicalFilePath()}));

    // A killed child stays in /proc as a zombie until its parent reaps it, so the wait has to come
    // before the table is read again.
    const pid_t gone = plain.pid();
    ::kill(gone, SIGKILL);
    plain.waitForSignal();
    EXPECT_TRUE(lineOf(NativeProcesses::table().value_or(QString()), gone).isEmpty());
    EXPECT_TRUE(NativeProcesses::argumentList(gone).isEmpty());
    EXPECT_TRUE(NativeProcesses::openFiles(gone).isEmpty());
}

namespace {

// Formats the time in the machine's own time zone, as the table does, so the expected lines hold
// wherever the test runs. "%-d" leaves the day unpadded.
QString localStart(qint64 seconds)
{
    QProcess date;
    date.start(QStringLiteral("date"), {QStringLiteral("-d"), "@" + QString::number(seconds), QStringLiteral("+%a %b %-d %H:%M:%S %Y")});
    date.waitForFinished(-1);
    return QString::fromUtf8(date.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(NativeProcesses, fixtureTreeFollowsTheNamingRules)
{
    ProcFixture proc;
    const quint32 me = ::getuid();
    const quint32 other = me + 1;
    const quint32 pts5 = (136u << 8) | 5u;
    const quint32 unknownDevice = (4u << 8) | 1u;
    // Pid 0 is added but must not appear in the table.
    proc.add(0, "swapper", 0, 'S', 0, 0);
    proc.add(1, "init", other, 'S', 0, 100, "/sbin/init", 0);
    // Added before pid 3 yet expected last, so the order is numeric and not that of creation or of
    // text. Its 250 ticks round down to 2 seconds after boot. The program file is node, which
    // doesn't match the short name, so the short name "claude" is shown.
    proc.add(20, "claude", me, 'S', pts5, 250, "/opt/homebrew/bin/node");
    proc.add(3, "codex", me, 'S', 0, 300, "/usr/local/bin/codex");
    proc.add(4, "ghostty", me, 'S', unknownDevice, 300, "/Applications/Ghostty.app/Contents/MacOS/ghostty-helper");
    proc.add(5, "tool.exe", me, 'S', 0, 300, "/x/tool.exe");
    // With no matching program file the short name is used, and it loses its ".exe"; pid 5, whose
    // file does match, keeps the full path.
    proc.add(6, "tool.exe", me, 'S', 0, 300, "/x/other");
    proc.add(7, "Ghostty", other, 'S', 0, 300, "/Applications/Ghostty.app/Contents/MacOS/ghostty");
    proc.add(8, "gone", me, 'Z', 0, 300);
    // The stat line puts the name in parentheses, so a name containing ")" is read correctly only
    // up to the last one. Its newline becomes "?", or it would split the table line.
    proc.add(9, "a) b\n1 1", me, 'S', 0, 300);
    proc.add(10, "noexe", me, 'S', 0, 300);
    // Linux cuts short names to 15 bytes. This one has exactly 15 and begins the file's name, so
    // it counts as cut and the path is shown. The next has 14, can't have been cut, and stays a
    // short name.
    proc.add(11, "very-long-progr", me, 'S', 0, 300, "/x/very-long-program");
    proc.add(12, "very-long-prog", me, 'S', 0, 300, "/x/very-long-program");

    const auto table = NativeProcesses::table(proc.table());
    ASSERT_TRUE(table.has_value());
    const QString at1 = localStart(ProcFixture::kBoot + 1);
    const QString at3 = localStart(ProcFixture::kBoot + 3);
    const QString mine = QString::number(me);
    const QString theirs = QString::number(other);
    const QStringList expected = {
        "1 0 " + theirs + " S ?? " + at1 + " init",
        "3 1 " + mine + " S ?? " + at3 + " /usr/local/bin/codex",
        "4 1 " + mine + " S ?? " + at3 + " /Applications/Ghostty.app/Contents/MacOS/ghostty-helper",
        "5 1 " + mine + " S ?? " + at3 + " /x/tool.exe",
        "6 1 " + mine + " S ?? " + at3 + " tool",
        "7 1 " + theirs + " S ?? " + at3 + " Ghostty",
        "8 1 " + mine + " Z ?? " + at3 + " gone",
        "9 1 " + mine + " S ?? " + at3 + " a) b?1 1",
        "10 1 " + mine + " S ?? " + at3 + " noexe",
        "11 1 " + mine + " S ?? " + at3 + " /x/very-long-program",
        "12 1 " + mine + " S ?? " + at3 + " very-long-prog",
        "20 1 " + mine + " S pts/5 " + localStart(ProcFixture::kBoot + 2) + " claude",
    };
    // Comparing the whole split text also pins the order of lines and rules out a trailing
    // newline.
    EXPECT_EQ(table->split(QLatin1Char('\n')), expected);

    // The records built without the text are the ones the parser reads from it.
    EXPECT_EQ(NativeProcesses::processes(proc.table()), ExternalAgents::processes(*table, std::nullopt));

    // The parser keeps the multi-word command and drops the zombie.
    const auto parsed = ExternalAgents::processes(*table, static_cast<int>(me));
    // Of the twelve lines two belong to the other user and one is the zombie, which leaves nine.
    // Index 4 is pid 9, after 3, 4, 5 and 6; index 8 is pid 20.
    ASSERT_EQ(parsed.size(), 9);
    EXPECT_EQ(parsed.at(4).executable, "a) b?1 1");
    EXPECT_EQ(parsed.at(8).tty, "pts/5");
}

TEST(NativeProcesses, fixtureArgumentsAndOpenFiles)
{
    ProcFixture proc;
    proc.add(42, "codex", ::getuid(), 'S', 0, 100, "/usr/local/bin/codex");
    // The length is given because the text holds NUL bytes: 5 + 1 + 1 + 4 + 1 = 12. The two NULs
    // in a row stand for an empty argument.
    proc.write(42, "cmdline", QByteArray("codex\0\0exec\0", 12));
    proc.link(42, "cwd", "/work/api");
    proc.link(42, "fd/0", "/dev/null");
    // The flags are octal and their lowest two bits give the access: 0100000 ends in 0 (read),
    // 0102001 in 1 (write), 0100002 in 2 (both).
    proc.write(42, "fdinfo/0", "pos:\t0\nflags:\t0100000\nmnt_id:\t1\n");
    // A socket has no file path, so descriptor 1 is left out even though its flags can be read.
    proc.link(42, "fd/1", "socket:[123]");
    proc.write(42, "fdinfo/1", "pos:\t0\nflags:\t02\n");
    // Created before descriptor 2 but expected after it: descriptors are sorted as numbers.
    proc.link(42, "fd/10", "/home/u/.codex/sessions/rollout.jsonl");
    proc.write(42, "fdinfo/10", "pos:\t0\nflags:\t0102001\n");
    proc.link(42, "fd/2", "/work/api/notes.txt");
    proc.write(42, "fdinfo/2", "pos:\t0\nflags:\t0100002\n");
    // Has no fdinfo entry, so its access is unknown and the descriptor is left out.
    proc.link(42, "fd/3", "/work/api/unreadable");
    proc.add(43, "idle", ::getuid(), 'S', 0, 100);

    const platform::ProcessTable table = proc.table();
    EXPECT_EQ(NativeProcesses::argumentList(42, table), QStringList({"codex", "", "exec"}));
    EXPECT_EQ(NativeProcesses::openFiles(42, table),
              "fcwd\nn/work/api\nf0\nar\nn/dev/null\nf2\nau\nn/work/api/notes.txt\nf10\naw\n"
              "n/home/u/.codex/sessions/rollout.jsonl");
    // A process with no command line or links (43) and one that doesn't exist (44) both give empty
    // results, not errors.
    EXPECT_TRUE(NativeProcesses::argumentList(43, table).isEmpty());
    EXPECT_EQ(NativeProcesses::openFiles(43, table), "");
    EXPECT_EQ(NativeProcesses::openFiles(44, table), "");

    // A file name cannot forge lines of the text: a new working folder or a written conversation file.
    proc.add(45, "codex", ::getuid(), 'S', 0, 100);
    proc.link(45, "cwd", "/work/a\nfcwd\nn/etc");
    proc.link(45, "fd/4", "/work/a\nf9\naw\nn/x.jsonl");
    proc.write(45, "fdinfo/4", "pos:\t0\nflags:\t0100000\n");
    EXPECT_EQ(NativeProcesses::openFiles(45, table), "fcwd\nn/work/a?fcwd?n/etc\nf4\nar\nn/work/a?f9?aw?n/x.jsonl");
    // A process folder that can't be listed gives no table at all, which callers can tell apart
    // from an empty one.
    EXPECT_FALSE(NativeProcesses::table(platform::ProcessTable(TestEnvironment::path("missing"))).has_value());
}

TEST(ExternalAgents, processesParsesTableLines)
{
    // The first and third lines are valid despite padding, a "+" before the pid, extra state
    // letters and a trailing tab. The last three lack a numeric pid, a command, and a full start
    // time with a command, so they are dropped for any user.
    const QString table = QStringLiteral(
        "  123     1  501 Ss   ?        Mon Dec  1 09:05:03 2026 /usr/bin/some tool\n"
        "\n"
        "+124 123 501 S+ pts/2 Tue Dec 2 10:00:00 2026   claude\t\n"
        "125 123 501 Z ?? Tue Dec 2 10:00:00 2026 zombie\n"
        "126 123 0 S ?? Tue Dec 2 10:00:00 2026 rootly\n"
        "127 123 abc S ?? Tue Dec 2 10:00:00 2026 nouid\n"
        "x 123 501 S ?? Tue Dec 2 10:00:00 2026 badpid\n"
        "128 123 501 S ?? Tue Dec 2 10:00:00 2026\n"
        "129 123 501 S ?? Tue Dec 2 10:00\n");

    const auto mine = ExternalAgents::processes(table, 501);
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine.at(0), (ExternalProcess{123, 1, "Mon Dec 1 09:05:03 2026", "/usr/bin/some tool", "??", std::nullopt, 501}));
    EXPECT_EQ(mine.at(1), (ExternalProcess{124, 123, "Tue Dec 2 10:00:00 2026", "claude", "pts/2", std::nullopt, 501}));

    const auto all = ExternalAgents::processes(table, std::nullopt);
    // Without a user filter, 126 and 127 join the two above; the unreadable user is kept as no
    // value rather than as 0, which would mean root. The zombie stays out.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all.at(2).uid, 0);
    EXPECT_EQ(all.at(3).executable, "nouid");
    EXPECT_FALSE(all.at(3).uid.has_value());
}

TEST(NativeProcesses, ListingRemembersUsersUntilAProcessStartsANewProgram)
{
    ProcFixture proc;
    const quint32 me = 4242;
    proc.add(71, "sudo", 0, 'S', 0, 100);
    // One table object serves all the listings below, since the remembered user belongs to it; a
    // new table for each check would have nothing to remember.
    const platform::ProcessTable table = proc.table();
    const auto userOf71 = [&] { return table.list().value_or(std::vector<platform::ProcessInfo>{}).at(0).uid; };
    EXPECT_EQ(userOf71(), 0u);

    // The same program changing its user keeps the user it was first seen with…
    proc.add(71, "sudo", me, 'S', 0, 100);
    EXPECT_EQ(userOf71(), 0u);
    EXPECT_EQ(table.info(71)->uid, me) << "a single lookup reads afresh";
    // …until it starts another program.
    proc.add(71, "claude", me, 'S', 0, 100);
    // The start time is 100 ticks in all three versions, so the changed short name is what makes
    // the listing read the user again.
    EXPECT_EQ(userOf71(), me);
}

namespace {

// A listing that fails and a pid that isn't listed both give no value.
std::optional<platform::ProcessInfo> listed(const platform::ProcessTable& table, int pid)
{
    for (const platform::ProcessInfo& process : table.list().value_or(std::vector<platform::ProcessInfo>())) {
        if (process.pid == pid) {
            return process;
        }
    }
    return std::nullopt;
}

// Reads /proc directly, so polling with it doesn't make the table under test take extra listings.
QByteArray shortName(int pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

} // namespace

namespace {

QStringList listedNames(const platform::ProcessTable& table)
{
    QStringList names;
    for (const platform::ProcessInfo& process : table.list().value_or(std::vector<platform::ProcessInfo>())) {
        names.append(QString::number(process.pid) + QLatin1Char(' ') + process.shortName + QLatin1Char(' ') +
                     QString::number(process.uid));
    }
    return names;
}

} // namespace

// A kernel thread is read once, but an id that a listing no longer shows, or whose folder was replaced,
// is read afresh: a process that took over the id is listed as what it is.
TEST(NativeProcesses, ListingReadsKernelThreadsOnceWhileTheirFolderStays)
{
    ProcFixture proc;
    const quint32 me = 4242;
    proc.addKernelThread(2, "kthreadd", 1);
    proc.addKernelThread(40, "kworker/0:1-events", 50);
    proc.add(41, "sh", me, 'S', 0, 60);
    const platform::ProcessTable table = proc.table();
    EXPECT_EQ(listedNames(table), QStringList({"2 kthreadd 0", "40 kworker/0:1-events 0", "41 sh 4242"}));

    // Rewrites the files inside the same folder. The kernel thread is expected under its old name,
    // while the ordinary process 41 must show its new one.
    proc.addKernelThread(40, "kworker/0:1-mm", 50);
    proc.add(41, "bash", me, 'S', 0, 60);
    EXPECT_EQ(listedNames(table), QStringList({"2 kthreadd 0", "40 kworker/0:1-events 0", "41 bash 4242"}));

    // Another folder under the same id between two listings.
    proc.add(90, "claude", me, 'S', 0, 70);
    // The old folder is moved aside under a name that isn't a pid, so it isn't listed; then the
    // folder of 90 takes its place. The id stays 40, but the folder is a different one, which must
    // make the table read it again.
    ASSERT_TRUE(QDir().rename(proc.folder(40), proc.folder(40) + ".old"));
    ASSERT_TRUE(QDir().rename(proc.folder(90), proc.folder(40)));
    EXPECT_EQ(listedNames(table), QStringList({"2 kthreadd 0", "40 claude 4242", "41 bash 4242"}));

    // Gone from one listing, then back as a kernel thread again.
    ASSERT_TRUE(QDir(proc.folder(2)).removeRecursively());
    // This listing has to happen while id 2 is absent: it is the one that no longer shows the
    // thread, so the next must read "kthreadd-2" afresh.
    EXPECT_EQ(listedNames(table), QStringList({"40 claude 4242", "41 bash 4242"}));
    proc.addKernelThread(2, "kthreadd-2", 1);
    EXPECT_EQ(listedNames(table), QStringList({"2 kthreadd-2 0", "40 claude 4242", "41 bash 4242"}));
}

namespace {

// The program a process runs, as discovery reads it.
QString executableOf(const platform::ProcessTable& table, int pid)
{
    for (const ExternalProcess& process : NativeProcesses::processes(table).value_or(QList<ExternalProcess>())) {
        if (process.pid == pid) {
            return process.executable;
        }
    }
    return {};
}

} // namespace

// Listings of the live table keep reading what each process is now: a new program's name (and, for
// discovery, the program itself, though it was read before the exec), and a new parent once the old one
// has gone; a process that has gone is no longer listed.
TEST(NativeProcesses, ListingsFollowProcessesAsTheyChange)
{
    const platform::ProcessTable table(QStringLiteral("/proc"));
    QProcess shell;
    // The shell starts a background sleep, prints its pid, then blocks in read until a line
    // arrives. The exec then replaces the shell under the same pid, so one process changes its
    // program at a moment the test picks.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("sleep 120 & echo $!; read line; exec sleep 120")});
    ASSERT_TRUE(shell.waitForStarted(60'000));
    // Once the pid has been printed the background child exists, so it can be looked up without a
    // race.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.canReadLine(); }, 60'000));
    const int pid = static_cast<int>(shell.processId());
    const int child = shell.readLine().trimmed().toInt();
    ASSERT_GT(child, 0);

    const auto before = listed(table, pid);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->shortName, "sh");
    // Comparing only the file name accepts a full path as well as a bare short name. This lookup
    // must come before the exec, so that the table has already seen the old program.
    EXPECT_EQ(QFileInfo(executableOf(table, pid)).fileName(), "sh");
    EXPECT_EQ(before->parent, ::getpid());
    ASSERT_TRUE(listed(table, child).has_value());
    EXPECT_EQ(listed(table, child)->parent, pid);

    shell.write("go\n");
    // Writing the line only wakes the shell; the exec follows some time later, so the test polls
    // until the kernel reports the new name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortName(pid) == "sleep"; }, 60'000));
    const auto after = listed(table, pid);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->shortName, "sleep");
    // An exec keeps the pid and the start time, so neither can reveal that the program changed.
    EXPECT_EQ(after->startSeconds, before->startSeconds);
    EXPECT_EQ(QFileInfo(executableOf(table, pid)).fileName(), "sleep");

    shell.kill();
    // Waiting reaps the shell, without which it would still be in /proc as a zombie. Only the
    // shell was killed; its background child lives on.
    ASSERT_TRUE(shell.waitForFinished(60'000));
    EXPECT_FALSE(listed(table, pid).has_value());
    const auto orphan = listed(table, child);
    ASSERT_TRUE(orphan.has_value());
    // The orphan's new parent may be init or a subreaper, so the check asks only that it isn't the
    // dead shell. The child is then killed by hand, as nothing else ends it before its 120 seconds
    // are up.
    EXPECT_NE(orphan->parent, pid);
    ::kill(child, SIGKILL);
}
