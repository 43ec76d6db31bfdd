#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"

#include "support/AwaitTask.h"
#include "support/LocalHttpServer.h"
#include "support/RealClaudeCode.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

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
    // A shell under an agent's name with one input line, as agents have: each line it takes goes to a
    // file, and its screen is drawn anew with an empty input line.
    QFile::copy("/bin/sh", claude);
    QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString taken = TestEnvironment::path("taken.txt");
    const auto lines = [&] {
        QFile file(taken);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                               : QStringList();
    };

    TmuxServer tmux(*program);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "20", "/bin/sh"});
    tmux.run({"split-window", "-d", "/bin/sh"});
    const QStringList panes = tmux.run({"list-panes", "-a", "-F", "#{pane_id} #{pane_pid}"}).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(panes.size(), 2);
    const QString agentPane = panes.at(0).section(' ', 0, 0);
    const QString otherPane = panes.at(1).section(' ', 0, 0);
    const int shell = panes.at(0).section(' ', 1, 1).toInt();
    const QString script = TestEnvironment::writeFile(agentFolder + "/agent.sh", R"(printf 'ready> '
while IFS= read -r line; do printf '%s\n' "$line" >> "$1"; printf '\033[H\033[2Jready> '; done
)");
    tmux.run({"send-keys", "-t", agentPane, "-l", "--", claude + " " + script + " " + taken});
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
    HerdrClient hub;
    const auto send = [&](const QString& text) {
        hub.sendExternal(text, *row, row->id());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row->id()); }, 60'000));
        return hub.sendStatus().value(row->id());
    };

    // Harmless even if a shell ever ran it; it must arrive as typed text.
    const QString text = R"(-n "quoted" 'single' $HOME; echo ran)";
    EXPECT_EQ(send(text + "\nsecond line"), "Sent to its tmux pane.");
    EXPECT_EQ(lines(), QStringList({text + " second line"}));
    EXPECT_FALSE(tmux.screen(otherPane).contains("quoted")) << tmux.screen(otherPane).toStdString();

    // Control characters never act as keys: Ctrl-C would end the agent, Ctrl-U erase the line before it.
    EXPECT_EQ(send("keep\x03going\x15 on\x1b[201~\x7f"), "Sent to its tmux pane.");
    EXPECT_EQ(lines().value(1), "keepgoing on[201~");
    EXPECT_EQ(childOf(shell, claude), agentPid) << "the agent still runs";
    hub.sendExternal(QString("cut") + QChar(0) + "here", *row, row->id());
    EXPECT_EQ(hub.sendStatus().value(row->id()),
              "The message holds a NUL character, which cannot be sent. Your draft is kept.");
    EXPECT_FALSE(hub.sendingIDs().contains(row->id()));
    // Nothing is left of a reply of control characters alone: not even an Enter goes.
    hub.draftStore()->setDraft(row->id(), "\x03\x15\x1b");
    EXPECT_EQ(send("\x03\x15\x1b"), "Nothing was sent: the message holds only control characters. Your draft is kept.");
    EXPECT_EQ(hub.draftStore()->draft(row->id()), "\x03\x15\x1b");

    // The tmux client takes a command of about 16 KB at most: a longer reply is refused before anything
    // is typed, saying what the limit is, and the draft stays; one at the limit is typed.
    const QString over(16001, QLatin1Char('z'));
    hub.draftStore()->setDraft(row->id(), over);
    EXPECT_EQ(send(over), "This message is too long to send this way: the limit is 15 KB. Your draft is kept.");
    EXPECT_EQ(hub.draftStore()->draft(row->id()), over);
    EXPECT_FALSE(tmux.screen(agentPane).contains("zzzz"));
    EXPECT_EQ(lines().size(), 2) << "nothing was submitted meanwhile";
    const QString longest(16000, QLatin1Char('y'));
    EXPECT_EQ(send(longest), "Sent to its tmux pane.");
    EXPECT_EQ(lines().size(), 3);

    // Scrolled back in the pane, tmux would take the keys as its own commands: the pane leaves that mode
    // and the reply reaches the agent.
    tmux.run({"copy-mode", "-t", agentPane});
    tmux.run({"send-keys", "-t", agentPane, "-X", "history-top"});
    ASSERT_EQ(tmux.run({"display-message", "-p", "-t", agentPane, "#{pane_in_mode}"}).trimmed(), "1");
    EXPECT_EQ(send("after scrolling back"), "Sent to its tmux pane.");
    EXPECT_EQ(lines().constLast(), "after scrolling back");
    EXPECT_EQ(tmux.run({"display-message", "-p", "-t", agentPane, "#{pane_in_mode}"}).trimmed(), "0");

    // Show tab makes the agent's pane the active one.
    tmux.run({"select-pane", "-t", otherPane});
    const auto focused = AwaitTask::result(ExternalTerminalInput::perform(ExternalTerminalInput::Action::focus(), *row));
    ASSERT_TRUE(focused && focused->ok());
    EXPECT_TRUE(tmux.run({"list-panes", "-F", "#{pane_active} #{pane_id}"}).contains("1 " + agentPane));

    // Control-C reaches the agent as a key, even from a pane scrolled back; once the agent has ended, its
    // pane's shell gets nothing.
    tmux.run({"copy-mode", "-t", agentPane});
    const auto interrupted = AwaitTask::result(ExternalTerminalInput::perform(ExternalTerminalInput::Action::keyWith("c", "control"), *row));
    ASSERT_TRUE(interrupted && interrupted->ok()) << (interrupted && !interrupted->ok() ? interrupted->error().toStdString() : "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return childOf(shell, claude) == 0; }, 60'000));
    EXPECT_EQ(send("echo too late"), "Couldn't find this agent's tmux pane, so nothing was sent.");
    EXPECT_FALSE(tmux.screen(agentPane).contains("too late"));
}

// The real Claude Code in a tmux pane the user scrolled back in: each reply, the first and the next, reaches
// it (its model is asked with the text) and only then says it was sent; so does a long one, which Claude
// Code shows folded to a mark.
TEST(TmuxReply, RepliesReachTheRealClaudeCodeFromAPaneScrolledBack)
{
    const auto program = CommandLineTools::find("tmux");
    if (!program) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    QString reason;
    const QString claude = RealClaudeCode::program(&reason);
    if (claude.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    ExternalTerminalInput::install({});
    LocalHttpServer api;
    api.setHandler(RealClaudeCode::toolOnce("NotOffered", {}));  // a plain reply, "done"
    const QString project = TestEnvironment::path("project");
    QDir().mkpath(project);
    const QString key = "sk-test-not-a-key";
    // Past its first-run screens: set up, the key approved, the folder trusted.
    const QJsonObject trusted{{"hasTrustDialogAccepted", true}};
    TestEnvironment::writeFile(qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/.claude.json",
                               QJsonDocument(QJsonObject{{"hasCompletedOnboarding", true},
                                                         {"customApiKeyResponses", QJsonObject{{"approved", QJsonArray{key}}, {"rejected", QJsonArray{}}}},
                                                         {"projects", QJsonObject{{project, trusted}, {QDir(project).canonicalPath(), trusted}}}})
                                   .toJson());
    TmuxServer tmux(*program);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "30", "-c", project, "-e", "ANTHROPIC_API_KEY=" + key, "-e",
              "ANTHROPIC_BASE_URL=" + api.url().toString(), "-e", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1", "-e",
              "DISABLE_AUTOUPDATER=1", claude});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.screen("0").contains("\u276f"); }, RealClaudeCode::bound))
        << tmux.screen("0").toStdString();

    const int pid = tmux.run({"display-message", "-p", "-t", "0", "#{pane_pid}"}).trimmed().toInt();
    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    const auto rows = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(rows && rows->ok());
    const auto row = std::find_if(rows->value().cbegin(), rows->value().cend(), [&](const HerdrAgent& agent) {
        return agent.externalProcess && agent.externalProcess->pid == pid;
    });
    ASSERT_NE(row, rows->value().cend());

    HerdrClient hub;
    const auto asked = [&](const QString& text) {
        const QList<LocalHttpServer::Request>& requests = api.requests();
        return std::any_of(requests.cbegin(), requests.cend(),
                           [&](const LocalHttpServer::Request& request) { return request.body.contains(text.toUtf8()); });
    };
    QStringList words;
    for (int word = 0; word < 250; ++word) {
        words << QStringLiteral("word%1").arg(word);
    }
    for (const QString& text : {QString("A reply from a pane scrolled back"), QString("And the next one"), words.join(' ')}) {
        tmux.run({"copy-mode", "-t", "0"});
        tmux.run({"send-keys", "-t", "0", "-X", "history-top"});
        ASSERT_EQ(tmux.run({"display-message", "-p", "-t", "0", "#{pane_in_mode}"}).trimmed(), "1");
        hub.draftStore()->setDraft(row->id(), text);
        hub.sendExternalPrompt(*row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row->id()); }, RealClaudeCode::bound));
        EXPECT_EQ(hub.sendStatus().value(row->id()), "Sent to its tmux pane.") << tmux.screen("0").toStdString();
        EXPECT_EQ(hub.draftStore()->draft(row->id()), "");
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked(text); }, RealClaudeCode::bound)) << tmux.screen("0").toStdString();
    }
}
