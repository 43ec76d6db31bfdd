#include "support/RealClaudeCode.h"
#include "support/RealClaudeHookTest.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

class ClaudeCodeHook : public RealClaudeHookTest {};

// The real Claude Code, offline: a local stand-in of the messages API asks for one Bash call, Claude Code
// runs the hook entry we install, and the built hook brings the request to our server.
TEST_F(ClaudeCodeHook, RealClaudeCodeAsksThroughTheInstalledHook)
{
    using RealClaudeCode::bound;
    api.setHandler(RealClaudeCode::bashOnce());
    const QString marker = TestEnvironment::path("project/marker");

    // Allowed: Claude Code runs the command.
    {
        RealClaudeCode::Run claude(program, api.url());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, bound))
            << claude.process().readAllStandardError().toStdString();
        const ClaudePermissionRequest request = server.requests().first();
        EXPECT_EQ(request.tool, "Bash");
        EXPECT_EQ(request.title, "Write the marker");
        EXPECT_EQ(request.detail, "echo hi > marker");
        EXPECT_EQ(request.sessionID.size(), 36);
        server.answer(request, ClaudePermissionAnswer::allow());
        ASSERT_TRUE(claude.finished());
        EXPECT_EQ(claude.process().exitCode(), 0) << claude.process().readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(marker));
    }

    // Denied with a message: the command does not run and Claude Code passes the message on.
    QFile::remove(marker);
    {
        RealClaudeCode::Run claude(program, api.url());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, bound));
        const qsizetype before = api.requests().size();
        server.answer(server.requests().first(), ClaudePermissionAnswer::deny("Use printf instead"));
        ASSERT_TRUE(claude.finished());
        EXPECT_FALSE(QFile::exists(marker));
        ASSERT_GT(api.requests().size(), before);
        EXPECT_TRUE(api.requests().last().body.contains("Use printf instead"));
    }
    server.stop();
}
