#include "commands/TerminalScreenNotice.h"

#include "hub/CommandLineTools.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"
#include "support/AwaitTask.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// The notice on the hub's outside-terminal calls, for an agent in a real tmux pane.
TEST(TerminalScreenNoticeTmux, NamesThePaneAndItsKeysReachIt)
{
    const auto program = CommandLineTools::find("tmux");
    if (!program) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    ExternalTerminalInput::install({});
    const QString claude = TestEnvironment::path("agents/claude");
    QDir().mkpath(TestEnvironment::path("agents"));
    // cat under an agent's name: a line it receives is printed once more.
    QFile::copy("/bin/cat", claude);
    QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TmuxServer tmux(*program);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "20", "/bin/sh"});
    const QString pane = tmux.run({"list-panes", "-a", "-F", "#{pane_id} #{pane_pid}"}).trimmed();
    const QString paneID = pane.section(' ', 0, 0);
    const int shell = pane.section(' ', 1, 1).toInt();
    tmux.run({"send-keys", "-t", paneID, "-l", "--", claude});
    tmux.run({"send-keys", "-t", paneID, "Enter"});
    int agentPid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (agentPid = childOf(shell, claude)) != 0; }, 60'000));

    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    const auto rows = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(rows && rows->ok());
    const auto row = std::find_if(rows->value().begin(), rows->value().end(),
                                  [&](const HerdrAgent& agent) { return agent.externalProcess->pid == agentPid; });
    ASSERT_NE(row, rows->value().end());

    OutsideTerminal terminal;
    TerminalScreenNotice notice(QStringLiteral("review"), *row, [] {}, nullptr, terminal);
    QSignalSpy settled(&notice, &TerminalScreenNotice::settled);
    ASSERT_TRUE(notice.host() || settled.wait(60'000));
    EXPECT_EQ(notice.host(), TerminalScreenNotice::Host::tmux);
    EXPECT_TRUE(notice.headline().endsWith(" opened in its tmux pane"));

    // A half-typed line, then the pad's return key: the agent receives it.
    tmux.run({"send-keys", "-t", paneID, "-l", "--", "picked option"});
    settled.clear();
    notice.keyButtons()[6]->click();
    ASSERT_TRUE(settled.wait(60'000));
    EXPECT_EQ(notice.error(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.run({"capture-pane", "-p", "-t", paneID}).count("picked option\n") == 2; },
                                60'000))
        << tmux.run({"capture-pane", "-p", "-t", paneID}).toStdString();
}
