#include "preferences/PreferencesStore.h"
#include "support/RunningApp.h"
#include "support/TestEnvironment.h"

#include "BuildConfig.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

// A fixture launch of the real executable quits through its quit sequence on SIGTERM, SIGINT and SIGHUP
// (its terminal closed), exits cleanly and takes its throwaway preferences store with it.
TEST(AppProcess, FixtureLaunchQuitsCleanlyOnSignals)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        RunningApp app({QStringLiteral("--check-shell")});
        ASSERT_TRUE(app.waitUntilHandling(signal)) << "the app ended before it was asked to";
        const QString domain =
            QString::fromLatin1(BuildConfig::bundleIdentifier) + ".fixture." + QString::number(app.pid());
        const QString store = TestEnvironment::writeFile(PreferencesStore::pathFor(domain), "[General]\nx=1\n");
        ASSERT_TRUE(app.quitWith(signal));
        EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process().exitCode(), 0);
        EXPECT_FALSE(QFile::exists(store)) << "the fixture store is removed at exit";
    }
}

TEST(AppProcess, PermissionHookAnywhereEndsWithStatusZero)
{
    RunningApp hook({QStringLiteral("word"), QStringLiteral("--permission-hook")});
    hook.process().closeWriteChannel();
    ASSERT_TRUE(hook.process().waitForFinished(60'000));
    EXPECT_EQ(hook.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(hook.process().exitCode(), 0);
}
