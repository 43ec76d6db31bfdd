#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"

#include "support/AwaitTask.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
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
#include <optional>

namespace {

// An agent that reads keys one by one in a pane of a tmux server of the test's own, beside another pane, listed
// as discovery lists it: the stand-in whose input line "❯ " takes what is typed, each line it takes going to a
// file, and its screen drawn anew with an empty input line.
class ShellAgentInTmux : public testing::Test {
protected:
    void SetUp() override
    {
        const auto program = CommandLineTools::find("tmux");
        if (!program) {
            GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
        }
        ExternalTerminalInput::install({});
        const QString agentFolder = TestEnvironment::path("agents");
        QDir().mkpath(agentFolder);
        QFile::copy(TestEnvironment::fake("fake-tty-agent"), claude);
        QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        tmux.emplace(*program);
        tmux->run({"new-session", "-d", "-x", "120", "-y", "20", "/bin/sh"});
        tmux->run({"split-window", "-d", "/bin/sh"});
        const QStringList panes = tmux->run({"list-panes", "-a", "-F", "#{pane_id} #{pane_pid}"}).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(panes.size(), 2);
        agentPane = panes.at(0).section(' ', 0, 0);
        otherPane = panes.at(1).section(' ', 0, 0);
        shell = panes.at(0).section(' ', 1, 1).toInt();
        tmux->run({"send-keys", "-t", agentPane, "-l", "--", claude + " " + agentArguments()});
        tmux->run({"send-keys", "-t", agentPane, "Enter"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return (agentPid = childOf(shell, claude)) != 0; }, 60'000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tmux->screen(agentPane).contains(ready()); }, 60'000));

        ExternalAgents::ScanOptions options;
        options.printCounts = false;
        const auto rows = AwaitTask::result(ExternalAgents::scan(options));
        ASSERT_TRUE(rows && rows->ok());
        const auto found = std::find_if(rows->value().begin(), rows->value().end(), [&](const HerdrAgent& agent) {
            return agent.externalProcess->pid == agentPid;
        });
        ASSERT_NE(found, rows->value().end());
        row = *found;
    }

    // The stand-in's arguments: the file of what it takes is one.
    [[nodiscard]] virtual QString agentArguments() const { return "prompt " + taken; }
    // What its first screen shows.
    [[nodiscard]] virtual QString ready() const { return "Prompt agent"; }

    // The lines the agent took, in order.
    [[nodiscard]] QStringList lines() const
    {
        QFile file(taken);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                               : QStringList();
    }
    // Sends `text` and returns the status line it ends with.
    QString send(const QString& text)
    {
        hub.sendExternal(text, row, row.id());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row.id()); }, 60'000));
        return hub.sendStatus().value(row.id());
    }
    // Sends the agent's draft, as the window's Return does.
    QString sendDraft(const QString& draft)
    {
        hub.draftStore()->setDraft(row.id(), draft);
        hub.sendExternalPrompt(row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row.id()); }, 60'000));
        return hub.sendStatus().value(row.id());
    }

    QString claude = TestEnvironment::path("agents/claude");
    QString taken = TestEnvironment::path("taken.txt");
    std::optional<TmuxServer> tmux;
    QString agentPane;
    QString otherPane;
    int shell = 0;
    int agentPid = 0;
    HerdrAgent row;
    HerdrClient hub;
};


// An agent that shows nothing of what it is given, and keeps every byte as it comes.
class SilentAgentInTmux : public ShellAgentInTmux {
protected:
    [[nodiscard]] QString agentArguments() const override { return "silent " + taken; }
    [[nodiscard]] QString ready() const override { return "\u276f"; }
};

QCoro::Task<> typeInto(HerdrAgent agent, QString text, platform::CancelToken cancel,
                       std::optional<Result<ExternalTerminalInput::Host>>* typed)
{
    const ExternalTerminalInput::Action typing = ExternalTerminalInput::Action::typing(text);
    *typed = co_await ExternalTerminalInput::perform(typing, agent, cancel);
}

const QString sent = "Sent to its tmux pane.";
const QString unconfirmed =
    "Couldn't confirm that the agent took the message. Check its tmux pane before sending again; your draft is kept.";

} // namespace

TEST_F(ShellAgentInTmux, AReplyArrivesLiterallyInTheAgentsPaneAlone)
{
    // Harmless even if a shell ever ran it; it must arrive as typed text.
    const QString text = R"(-n "quoted" 'single' $HOME; echo ran)";
    EXPECT_EQ(send(text + "\nsecond line"), sent);
    EXPECT_EQ(lines(), QStringList({text + " second line"}));
    EXPECT_FALSE(tmux->screen(otherPane).contains("quoted")) << tmux->screen(otherPane).toStdString();

    // Control characters never act as keys: Ctrl-C would end the agent, Ctrl-U erase the line before it.
    EXPECT_EQ(send("keep\x03going\x15 on\x1b[201~\x7f"), sent);
    EXPECT_EQ(lines().value(1), "keepgoing on[201~");
    EXPECT_EQ(childOf(shell, claude), agentPid) << "the agent still runs";
    hub.sendExternal(QString("cut") + QChar(0) + "here", row, row.id());
    EXPECT_EQ(hub.sendStatus().value(row.id()),
              "The message holds a NUL character, which cannot be sent. Your draft is kept.");
    EXPECT_FALSE(hub.sendingIDs().contains(row.id()));
    // Nothing is left of a reply of control characters alone: not even an Enter goes.
    hub.draftStore()->setDraft(row.id(), "\x03\x15\x1b");
    EXPECT_EQ(send("\x03\x15\x1b"), "Nothing was sent: the message holds only control characters. Your draft is kept.");
    EXPECT_EQ(hub.draftStore()->draft(row.id()), "\x03\x15\x1b");

    // A longer reply than the limit is refused before anything is typed, saying what the limit is, and the
    // draft stays; one at the limit is typed.
    const QString over(16001, QLatin1Char('z'));
    hub.draftStore()->setDraft(row.id(), over);
    EXPECT_EQ(send(over), "This message is too long to send this way: the limit is 15 KB. Your draft is kept.");
    EXPECT_EQ(hub.draftStore()->draft(row.id()), over);
    EXPECT_FALSE(tmux->screen(agentPane).contains("zzzz"));
    EXPECT_EQ(lines().size(), 2) << "nothing was submitted meanwhile";
    const QString longest(16000, QLatin1Char('y'));
    EXPECT_EQ(send(longest), sent);
    EXPECT_EQ(lines().size(), 3);

    // Scrolled back in the pane, tmux would take the keys as its own commands: the pane leaves that mode
    // and the reply reaches the agent.
    tmux->run({"copy-mode", "-t", agentPane});
    tmux->run({"send-keys", "-t", agentPane, "-X", "history-top"});
    ASSERT_EQ(tmux->run({"display-message", "-p", "-t", agentPane, "#{pane_in_mode}"}).trimmed(), "1");
    EXPECT_EQ(send("after scrolling back"), sent);
    EXPECT_EQ(lines().constLast(), "after scrolling back");
    EXPECT_EQ(tmux->run({"display-message", "-p", "-t", agentPane, "#{pane_in_mode}"}).trimmed(), "0");

    // Show tab makes the agent's pane the active one.
    tmux->run({"select-pane", "-t", otherPane});
    const auto focused = AwaitTask::result(ExternalTerminalInput::perform(ExternalTerminalInput::Action::focus(), row));
    ASSERT_TRUE(focused && focused->ok());
    EXPECT_TRUE(tmux->run({"list-panes", "-F", "#{pane_active} #{pane_id}"}).contains("1 " + agentPane));

    // Control-C reaches the agent as a key, even from a pane scrolled back; once the agent has ended, its
    // pane's shell gets nothing.
    tmux->run({"copy-mode", "-t", agentPane});
    const auto interrupted = AwaitTask::result(ExternalTerminalInput::perform(ExternalTerminalInput::Action::keyWith("c", "control"), row));
    ASSERT_TRUE(interrupted && interrupted->ok()) << (interrupted && !interrupted->ok() ? interrupted->error().toStdString() : "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return childOf(shell, claude) == 0; }, 60'000));
    EXPECT_EQ(send("echo too late"), "Couldn't find this agent's tmux pane, so nothing was sent.");
    EXPECT_FALSE(tmux->screen(agentPane).contains("too late"));
}

// tmux reads a final ";" of an argument as the end of a command and "\;" as ";": a reply never travels as
// one, and each arrives as typed.
TEST_F(ShellAgentInTmux, RepliesEndingAsTmuxCommandsDoArriveAsTyped)
{
    QStringList expected;
    for (const char* ending : {";", "\\;", ";;", " ; ", "\\", "; echo ran;"}) {
        const QString text = QStringLiteral("int x = 1") + QString::fromUtf8(ending);
        EXPECT_EQ(sendDraft(text), sent) << text.toStdString();
        EXPECT_EQ(hub.draftStore()->draft(row.id()), "") << text.toStdString();
        expected << text;
    }
    EXPECT_EQ(lines(), expected);
}

// A reply whose typing went unconfirmed is never typed twice by the next Return: a paste never seen in the input
// line is submitted where it stands, or typed when it isn't there; one submitted already is not typed again until
// the user sends it once more. A confirmed reply sent again goes as usual.
TEST_F(ShellAgentInTmux, ASecondTryNeverTypesTheReplyTwice)
{
    const auto modeAfter = [&](const QString& command) {
        tmux->run({"set-hook", "-g", "after-" + command, "copy-mode -t " + agentPane});
    };
    const auto noMode = [&](const QString& command) { tmux->run({"set-hook", "-gu", "after-" + command}); };

    // The paste is hidden by a tmux mode before it was seen: Enter is not pressed.
    modeAfter("paste-buffer");
    EXPECT_EQ(sendDraft("standing in its line"), unconfirmed);
    noMode("paste-buffer");
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(sendDraft("standing in its line"), sent);
    EXPECT_EQ(lines(), QStringList({"standing in its line"}));

    // The same, and then the line was emptied in the terminal: it is typed again.
    modeAfter("paste-buffer");
    EXPECT_EQ(sendDraft("erased in the terminal"), unconfirmed);
    noMode("paste-buffer");
    tmux->run({"copy-mode", "-q", "-t", agentPane});
    tmux->run({"send-keys", "-t", agentPane, "C-u"});
    EXPECT_EQ(sendDraft("erased in the terminal"), sent);
    EXPECT_EQ(lines().constLast(), "erased in the terminal");

    // Hidden once Enter went: it may have been taken, so the next Return types nothing and says so; the one
    // after that types it, as the user chose.
    modeAfter("send-keys");
    EXPECT_EQ(sendDraft("submitted unseen"), unconfirmed);
    noMode("send-keys");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 3; }, 60'000));
    EXPECT_EQ(lines().constLast(), "submitted unseen");
    EXPECT_EQ(sendDraft("submitted unseen"),
              "The agent may have taken the message already, so it wasn't typed again: check its tmux pane, and send "
              "again to type it anyway; your draft is kept.");
    EXPECT_EQ(hub.draftStore()->draft(row.id()), "submitted unseen");
    EXPECT_EQ(lines().size(), 3);
    EXPECT_EQ(sendDraft("submitted unseen"), sent);
    EXPECT_EQ(lines().mid(2), QStringList({"submitted unseen", "submitted unseen"}));

    // Twice the same reply, each confirmed: both go.
    EXPECT_EQ(sendDraft("again on purpose"), sent);
    EXPECT_EQ(sendDraft("again on purpose"), sent);
    EXPECT_EQ(lines().mid(4), QStringList({"again on purpose", "again on purpose"}));
}

// A reply the pane never shows is waited for on the shared clock, between readings of the pane, for as long as
// its task lasts: cancelling the task ends the wait at once.
TEST_F(SilentAgentInTmux, TypingEndsWithItsTask)
{
    ManualClock clock;
    const platform::CancelToken cancel = platform::Cancellation::create();
    std::optional<Result<ExternalTerminalInput::Host>> typed;
    typeInto(row, "never shown", cancel, &typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines() == QStringList({"never shown"}); }, 60'000));
    // Asleep between two readings: what the clock holds next is that short wait, not a run's time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.nextDue() && *clock.nextDue() < kNow.addSecs(1); }, 60'000));
    EXPECT_FALSE(typed.has_value()) << "still waiting for the reply to show";
    cancel->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed.has_value(); }, 60'000));
    ASSERT_FALSE(typed->ok());
    EXPECT_EQ(typed->failure().kind, FailureKind::cancelled) << typed->error().toStdString();
}

// A pane that goes back into a tmux mode as it is left would take the keys itself: nothing is typed, and the
// draft stays.
TEST_F(ShellAgentInTmux, APaneThatStaysInAModeIsRefused)
{
    tmux->run({"set-hook", "-g", "after-copy-mode", "copy-mode -t " + agentPane});
    tmux->run({"copy-mode", "-t", agentPane});
    EXPECT_EQ(sendDraft("not into copy mode"),
              "Its tmux pane stays in a tmux mode, which would take the keys itself, so nothing was sent. Leave the "
              "mode there, then send again.");
    EXPECT_EQ(hub.draftStore()->draft(row.id()), "not into copy mode");
    EXPECT_FALSE(tmux->screen(agentPane).contains("not into copy mode"));
    tmux->run({"set-hook", "-gu", "after-copy-mode"});
    EXPECT_EQ(sendDraft("not into copy mode"), sent);
    EXPECT_EQ(lines(), QStringList({"not into copy mode"}));
}

// The real Claude Code in a tmux pane the user scrolled back in: each reply, the first and the next, reaches
// it whole (its model is asked with the text) and only then says it was sent; so does a long one, which Claude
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
        // As the request's JSON spells it.
        const QByteArray spelled = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(2).chopped(2);
        const QList<LocalHttpServer::Request>& requests = api.requests();
        return std::any_of(requests.cbegin(), requests.cend(),
                           [&](const LocalHttpServer::Request& request) { return request.body.contains(spelled); });
    };
    QStringList words;
    for (int word = 0; word < 250; ++word) {
        words << QStringLiteral("word%1").arg(word);
    }
    // Replies ending as tmux commands end arrive whole, beside the long one folded to a mark.
    for (const QString& text : {QString("A reply from a pane scrolled back"), QString("And the next one"),
                                QString("int x = 1;"), QString("git stash; git pull\\;"), words.join(' ')}) {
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
