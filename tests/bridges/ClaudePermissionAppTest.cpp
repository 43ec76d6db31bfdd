#include "bridges/ClaudePermissions.h"
#include "support/RunningApp.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

// The app as launched by the user: it installs the hook naming its own file, listens on the permission
// socket, and at quit lets a waiting hook go without a decision and takes the socket file away.
TEST(ClaudePermissionApp, LaunchInstallsAndListensQuitLetsHooksGo)
{
    RunningApp app({});
    ASSERT_TRUE(app.waitUntilHandling(SIGTERM));
    const QString socket = ClaudePermissions::socketPath(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 60'000));
    ASSERT_TRUE(QTest::qWaitFor([] { return ClaudePermissions::isInstalled(); }, 60'000));
    EXPECT_TRUE(ClaudePermissions::readSettings()->value("hooks").toObject().value("PermissionRequest").toArray().at(0)
                    .toObject().value("hooks").toArray().at(0).toObject().value("command").toString()
                == ClaudePermissions::hookCommand(TestEnvironment::appPath()));

    QProcess hook;
    hook.start(TestEnvironment::appPath(), {"--permission-hook"});
    hook.write(R"j({"session_id": "6f9619ff-8b86-4011-b42d-00c04fc964ff", "tool_name": "Bash", "tool_input": {}})j");
    hook.closeWriteChannel();
    ASSERT_TRUE(app.quitWith(SIGTERM));
    EXPECT_EQ(app.process().exitCode(), 0);
    ASSERT_TRUE(hook.waitForFinished(60'000));
    EXPECT_EQ(hook.exitCode(), 0);
    EXPECT_EQ(hook.readAllStandardOutput(), "");
    EXPECT_FALSE(QFileInfo::exists(socket));
}
