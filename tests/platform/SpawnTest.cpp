#include "platform/Spawn.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ChildGroup;
using platform::ChildStream;
using platform::SpawnRequest;

namespace {

// Runs `request` with standard output on a pipe, reads until the child and everything it started closed
// it, reaps the child and returns what it printed.
QByteArray outputOf(SpawnRequest request)
{
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    request.output = ChildStream::descriptor(fds[1]);
    const platform::Spawned spawned = platform::spawn(request);
    ::close(fds[1]);
    EXPECT_EQ(spawned.error, 0);
    QByteArray output;
    char chunk[4096];
    for (ssize_t count; (count = ::read(fds[0], chunk, sizeof chunk)) != 0;) {
        if (count > 0) {
            output.append(chunk, count);
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    if (spawned.pid > 0) {
        ::waitpid(spawned.pid, nullptr, 0);
    }
    return output;
}

SpawnRequest shell(const QString& script)
{
    return SpawnRequest{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, QProcessEnvironment::systemEnvironment()};
}

// The shell's process group and session from its stat line, as "pid group session".
const QString ids = QStringLiteral("set -- $(sed 's/.*) //' /proc/$$/stat); echo $$ $3 $4");

QString ownSession() { return QString::number(::getsid(0)); }

} // namespace

TEST(Spawn, theChildGetsItsOwnGroupOrSession)
{
    const struct {
        ChildGroup group;
        bool sessionLeader;
    } cases[] = {{ChildGroup::ownGroup, false}, {ChildGroup::ownSession, true}};
    for (const auto& c : cases) {
        SpawnRequest request = shell(ids);
        request.group = c.group;
        const QStringList words = QString::fromUtf8(outputOf(request)).trimmed().split(' ');
        ASSERT_EQ(words.size(), 3) << words.join(' ').toStdString();
        EXPECT_EQ(words.at(1), words.at(0)) << "leads its own process group";
        EXPECT_EQ(words.at(2), c.sessionLeader ? words.at(0) : ownSession());
    }
}

TEST(Spawn, environmentAndFolderAreExactlyTheOnesAsked)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ONLY"), QStringLiteral("this é"));
    SpawnRequest request{QStringLiteral("/usr/bin/env"), {}, environment};
    EXPECT_EQ(outputOf(request).toStdString(), "ONLY=this é\n");

    request = shell(QStringLiteral("pwd -P"));
    request.workingFolder = folder.path();
    EXPECT_EQ(outputOf(request).trimmed().toStdString(), QDir(folder.path()).canonicalPath().toStdString());
}

// Only the three standard descriptors reach the child: input from the null device unless asked otherwise,
// error inherited when asked, and none of ours even without close-on-exec.
TEST(Spawn, onlyTheStandardDescriptorsReachTheChild)
{
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    char target[4096] = {};
    ASSERT_GT(::readlink("/proc/self/fd/2", target, sizeof target - 1), 0);
    const std::string ourError(target);
    SpawnRequest request = shell(QStringLiteral("readlink /proc/$$/fd/0; readlink /proc/$$/fd/2; "
                                                "test -e /proc/$$/fd/%1 && echo leaked; cat")
                                     .arg(leaked[1]));
    request.errors = ChildStream::inherited();
    EXPECT_EQ(outputOf(request).toStdString(), "/dev/null\n" + ourError + "\n");
    ::close(leaked[0]);
    ::close(leaked[1]);
}

// Whatever the app ignores or blocks, the child starts with every signal at its default and none blocked.
TEST(Spawn, theChildStartsWithDefaultSignals)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGUSR2, &ignore, &previous);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &mask);

    const QByteArray output = outputOf(SpawnRequest{QStringLiteral("/bin/grep"),
                                                    {QStringLiteral("-E"), QStringLiteral("^Sig(Blk|Ign)"),
                                                     QStringLiteral("/proc/self/status")},
                                                    QProcessEnvironment::systemEnvironment()});

    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGUSR2, &previous, nullptr);
    // The C library's own real-time signals (32 and 33) are beyond a program's reach, so only 1 to 31 count.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << output.toStdString();
    for (const QByteArray& line : lines) {
        EXPECT_EQ(line.mid(line.indexOf('\t') + 1).toULongLong(nullptr, 16) & 0x7fffffffULL, 0U) << line.toStdString();
    }
}

TEST(Spawn, aFailedStartIsItsErrorAndOneSentence)
{
    const platform::Spawned spawned =
        platform::spawn(SpawnRequest{QStringLiteral("/nonexistent/program"), {}, QProcessEnvironment()});
    EXPECT_EQ(spawned.pid, -1);
    EXPECT_EQ(spawned.error, ENOENT);
    EXPECT_EQ(platform::spawnFailure(QStringLiteral("/nonexistent/program"), ENOENT),
              QString::fromUtf8("The program “/nonexistent/program” could not be started: No such file or directory."));
}
