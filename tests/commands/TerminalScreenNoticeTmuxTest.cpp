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
    // The stand-in under an agent's name, reading keys one by one as agents do; each line it takes is logged.
    QFile::copy(TestEnvironment::fake("fake-tty-agent"), claude);
    QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString taken = TestEnvironment::path("taken.txt");

    TmuxServer tmux(*program);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "20", "/bin/sh"});
    // One line such as "%0 1234", split at the space into the pane's id and its shell's pid.
    const QString pane = tmux.run({"list-panes", "-a", "-F", "#{pane_id} #{pane_pid}"}).trimmed();
    const QString paneID = pane.section(' ', 0, 0);
    const int shell = pane.section(' ', 1, 1).toInt();
    tmux.run({"send-keys", "-t", paneID, "-l", "--", claude + " prompt " + taken});
    // Sent apart from the text: under -l the word Enter would be typed letter by letter instead of
    // pressed as a key.
    tmux.run({"send-keys", "-t", paneID, "Enter"});
    int agentPid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (agentPid = childOf(shell, claude)) != 0; }, 60'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.screen(paneID).contains("Prompt agent"); }, 60'000));

    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    const auto rows = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(rows && rows->ok());
    // The scan may list other agents running on this machine, so the row is picked by pid.
    const auto row = std::find_if(rows->value().begin(), rows->value().end(),
                                  [&](const HerdrAgent& agent) { return agent.externalProcess->pid == agentPid; });
    ASSERT_NE(row, rows->value().end());

    OutsideTerminal terminal;
    TerminalScreenNotice notice(QStringLiteral("review"), *row, [] {}, nullptr, terminal);
    QSignalSpy settled(&notice, &TerminalScreenNotice::settled);
    // The lookup may already have ended before the spy was connected, so the wait is only for a
    // host not yet known.
    ASSERT_TRUE(notice.host() || settled.wait(60'000));
    EXPECT_EQ(notice.host(), TerminalScreenNotice::Host::tmux);
    EXPECT_TRUE(notice.headline().endsWith(" opened in its tmux pane"));

    // A half-typed line, then the pad's return key: the agent receives it.
    tmux.run({"send-keys", "-t", paneID, "-l", "--", "picked option"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.screen(paneID).contains("picked option"); }, 60'000));
    settled.clear();
    notice.keyButtons()[6]->click();
    ASSERT_TRUE(settled.wait(60'000));
    EXPECT_EQ(notice.error(), std::nullopt);
    // Reads as empty while the log can't be opened, so the poll below simply goes on. The exact
    // match also shows that the line arrived once and whole.
    const auto takenLines = [&] {
        QFile file(taken);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return takenLines() == "picked option\n"; }, 60'000))
        << takenLines().toStdString() << tmux.screen(paneID).toStdString();
}
