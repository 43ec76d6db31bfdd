/*
 * Runs the built app as a child process: the constructor starts it and hands over all its input,
 * and output() waits for the exit before it reads.
 */
#include "support/PermissionHookRun.h"

#include "support/TestEnvironment.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
constexpr int bound = 60'000;  // against a hung test, never a timing assertion
}

PermissionHookRun::PermissionHookRun(const QByteArray& input)
{
    m_process.start(TestEnvironment::appPath(), {QStringLiteral("--permission-hook")});
    m_process.write(input);
    // The child sees end of input once the buffered bytes are written, so a read to the end can
    // return.
    m_process.closeWriteChannel();
}

PermissionHookRun::~PermissionHookRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(bound);
    }
}

QByteArray PermissionHookRun::output()
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, bound));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    return m_process.readAllStandardOutput();
}

QByteArray PermissionHookRun::errors() { return m_process.readAllStandardError(); }
