#include "hub/PreferencesStore.h"
#include "support/TestEnvironment.h"

#include "BuildConfig.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int generousDeadline = 60'000;

// The process has installed its own handler for `signal` (bit signal-1 of SigCgt).
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (signal - 1)));
        }
    }
    return false;
}

} // namespace

// A fixture launch of the real executable quits through its quit sequence on SIGTERM and SIGINT, exits
// cleanly and takes its throwaway preferences store with it.
TEST(AppProcess, FixtureLaunchQuitsCleanlyOnSignals)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(TestEnvironment::appPath(), {QStringLiteral("--check-shell")});
        ASSERT_TRUE(app.waitForStarted(generousDeadline));
        const qint64 pid = app.processId();
        ASSERT_TRUE(QTest::qWaitFor([&] { return catches(pid, signal) || app.state() == QProcess::NotRunning; },
                                    generousDeadline));
        ASSERT_EQ(app.state(), QProcess::Running) << "the app ended before it was asked to";

        const QString domain = QString::fromLatin1(BuildConfig::bundleIdentifier) + ".fixture." + QString::number(pid);
        const QString store = TestEnvironment::writeFile(PreferencesStore::pathFor(domain), "[General]\nx=1\n");
        ::kill(static_cast<pid_t>(pid), signal);
        ASSERT_TRUE(app.waitForFinished(generousDeadline));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(store)) << "the fixture store is removed at exit";
    }
}

TEST(AppProcess, PermissionHookAnywhereEndsWithStatusZero)
{
    QProcess hook;
    hook.start(TestEnvironment::appPath(), {QStringLiteral("word"), QStringLiteral("--permission-hook")});
    hook.closeWriteChannel();
    ASSERT_TRUE(hook.waitForFinished(generousDeadline));
    EXPECT_EQ(hook.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(hook.exitCode(), 0);
}
