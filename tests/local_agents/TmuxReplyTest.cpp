#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"

#include "support/AwaitTask.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

TEST(TmuxReply, AReplyArrivesLiterallyInTheAgentsPaneAlone)
{
    const auto program = CommandLineTools::find("tmux");
    if (!program) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    ExternalTerminalInput::install({});
    const QString agentFolder = TestEnvironment::path("agents");
    QDir().mkpath(agentFolder);
    const QString claude = agentFolder + "/claude";
    // cat under an agent's name: a line that reaches it is printed once more, so a submitted line shows twice.
    QFile::copy("/bin/cat", claude);
    QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TmuxServer tmux(*program);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "20", "/bin/sh"});
    tmux.run({"split-window", "-d", "/bin/sh"});
    const QStringList panes = tmux.run({"list-panes", "-a", "-F", "#{pane_id} #{pane_pid}"}).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(panes.size(), 2);
    const QString agentPane = panes.at(0).section(' ', 0, 0);
    const QString otherPane = panes.at(1).section(' ', 0, 0);
    const int shell = panes.at(0).section(' ', 1, 1).toInt();
    tmux.run({"send-keys", "-t", agentPane, "-l", "--", claude});
    tmux.run({"send-keys", "-t", agentPane, "Enter"});
    int agentPid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (agentPid = childOf(shell, claude)) != 0; }, 60'000));

    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    const auto rows = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(rows && rows->ok());
    const auto row = std::find_if(rows->value().begin(), rows->value().end(), [&](const HerdrAgent& agent) {
        return agent.externalProcess->pid == agentPid;
    });
    ASSERT_NE(row, rows->value().end());

    // Harmless even if a shell ever ran it; it must arrive as typed text.
    const QString text = R"(-n "quoted" 'single' $HOME; echo ran)";
    HerdrClient hub;
    hub.sendExternal(text + "\nsecond line", *row, row->id());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row->id()); }, 60'000));
    EXPECT_EQ(hub.sendStatus().value(row->id()), "Sent to its tmux pane.");

    const QString typed = text + " second line";
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.screen(agentPane).count(typed + "\n") == 2; }, 60'000))
        << tmux.screen(agentPane).toStdString();
    EXPECT_FALSE(tmux.screen(otherPane).contains("quoted")) << tmux.screen(otherPane).toStdString();

    // Control characters never act as keys: Ctrl-C would end the agent, Ctrl-U erase the line before it.
    hub.sendExternal("keep\x03going\x15 on\x1b[201~\x7f", *row, row->id());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row->id()); }, 60'000));
    EXPECT_EQ(hub.sendStatus().value(row->id()), "Sent to its tmux pane.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.screen(agentPane).count("keepgoing on[201~\n") == 2; }, 60'000))
        << tmux.screen(agentPane).toStdString();
    EXPECT_EQ(childOf(shell, claude), agentPid) << "the agent still runs";
    hub.sendExternal(QString("cut") + QChar(0) + "here", *row, row->id());
    EXPECT_EQ(hub.sendStatus().value(row->id()),
              "The message holds a NUL character, which cannot be sent. Your draft is kept.");
    EXPECT_FALSE(hub.sendingIDs().contains(row->id()));

    // The tmux client takes a command of about 16 KB at most: a longer reply is refused before anything
    // is typed, saying what the limit is, and the draft stays; one at the limit is typed.
    const QString over(16001, QLatin1Char('z'));
    hub.draftStore()->setDraft(row->id(), over);
    hub.sendExternal(over, *row, row->id());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row->id()); }, 60'000));
    EXPECT_EQ(hub.sendStatus().value(row->id()),
              "This message is too long to send this way: the limit is 15 KB. Your draft is kept.");
    EXPECT_EQ(hub.draftStore()->draft(row->id()), over);
    EXPECT_FALSE(tmux.screen(agentPane).contains("zzzz"));
    const QString longest(16000, QLatin1Char('y'));
    hub.sendExternal(longest, *row, row->id());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row->id()); }, 60'000));
    EXPECT_EQ(hub.sendStatus().value(row->id()), "Sent to its tmux pane.");

    // Show tab makes the agent's pane the active one.
    tmux.run({"select-pane", "-t", otherPane});
    const auto focused = AwaitTask::result(ExternalTerminalInput::perform(ExternalTerminalInput::Action::focus(), *row));
    ASSERT_TRUE(focused && focused->ok());
    EXPECT_TRUE(tmux.run({"list-panes", "-F", "#{pane_active} #{pane_id}"}).contains("1 " + agentPane));

    // Control-C reaches the agent as a key; once it has ended, its pane's shell gets nothing.
    const auto interrupted = AwaitTask::result(ExternalTerminalInput::perform(ExternalTerminalInput::Action::keyWith("c", "control"), *row));
    ASSERT_TRUE(interrupted && interrupted->ok()) << (interrupted && !interrupted->ok() ? interrupted->error().toStdString() : "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return childOf(shell, claude) == 0; }, 60'000));
    hub.sendExternal("echo too late", *row, row->id());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row->id()); }, 60'000));
    EXPECT_EQ(hub.sendStatus().value(row->id()), "Couldn't find this agent's tmux pane, so nothing was sent.");
    EXPECT_FALSE(tmux.screen(agentPane).contains("too late"));
}
