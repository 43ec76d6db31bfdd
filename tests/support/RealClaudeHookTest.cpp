/*
 * Looks for the program before anything else, so a skipped test has neither started the server nor
 * written settings.
 */
#include "support/RealClaudeHookTest.h"

#include "support/RealClaudeCode.h"

void RealClaudeHookTest::SetUp()
{
    QString reason;
    program = RealClaudeCode::program(&reason);
    if (program.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    server.start();
    ASSERT_TRUE(server.isListening());
    ASSERT_NO_FATAL_FAILURE(RealClaudeCode::installHookOfBuiltApp());
}
