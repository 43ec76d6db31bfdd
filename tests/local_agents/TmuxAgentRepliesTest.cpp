#include "actions/OutsideTerminal.h"
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"
#include "platform/ProcessTable.h"

#include "support/AwaitTask.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

// A reply typed into an agent's tmux pane goes only to the agent, only while it holds its terminal, and
// gets Enter only where the pane shows it in the agent's input line: across agents running, suspended
// (Ctrl-Z from their shell), resumed and ending right after the paste; replies of 1, 20 and 2,000
// characters; a program that takes a key at once, one that folds long pastes, a plain line reader; the
// first try and the one after "Couldn't confirm…". Stand-ins run in real tmux panes of the test's own server.

// Named: the folder's tests are compiled together.
namespace TmuxAgentReplies {

enum class Program { lines, key, fold, ends };
enum class State { running, suspended, resumed, background };
enum class Attempt { first, retry, retryEdited };
enum class Outcome { sent, suspended, background, keysTaken, paneChanged, ended, notFound };
// When the folding program shows the mark of a long paste: at once, once the app has read the pane after the
// paste, or only once the first try has given up waiting for it.
enum class Mark { atOnce, late, afterFirstTry };

struct Case {
    const char* name;
    Program program;
    State state;
    int length;  // 1, 20 or 2000
    Attempt attempt;
    Outcome outcome;
    QStringList taken;  // what the agent logged at the end; "<reply>" stands for the reply
    Mark mark = Mark::atOnce;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A reply of `length` characters; the 20-character one would make a file if a shell ever ran it.
QString replyOf(int length, bool edited = false)
{
    if (length == 1) {
        return edited ? QStringLiteral("2") : QStringLiteral("1");
    }
    if (length == 20) {
        return edited ? QStringLiteral("touch ran-by-shell.y") : QStringLiteral("touch ran-by-shell.x");
    }
    QString words;
    for (int word = 0; words.size() < length; ++word) {
        words += QStringLiteral("word%1 ").arg(word);
    }
    words.truncate(length - 1);
    return words + (edited ? QLatin1Char('y') : QLatin1Char('x'));
}

const QString sent = "Sent to its tmux pane.";
const QString unconfirmed =
    "Couldn't confirm that the agent took the message. Check its tmux pane before sending again; your draft is kept.";

QString sentence(Outcome outcome)
{
    switch (outcome) {
    case Outcome::sent:
        return sent;
    case Outcome::suspended:
        return "The agent is suspended in its tmux pane, so nothing was typed: its shell would have read it. Resume "
               "the agent there, then send again; your draft is kept.";
    case Outcome::background:
        return "The agent no longer holds the terminal of its tmux pane, so nothing was typed. Bring it to the "
               "foreground there, then send again; your draft is kept.";
    case Outcome::keysTaken:
        return "The agent took the message as keys without Enter and showed another screen, so Skelbrune pressed "
               "none. Check its tmux pane; your draft is kept.";
    case Outcome::paneChanged:
        return "Its tmux pane shows something else where the message was typed, so nothing was typed or entered. "
               "Look at the pane, and send again to type it anyway; your draft is kept.";
    case Outcome::ended:
        return "The agent ended after the message was typed, so Enter wasn't pressed; the text may still stand in "
               "its shell's line in its tmux pane. Your draft is kept.";
    case Outcome::notFound:
        return "Couldn't find this agent's tmux pane, so nothing was sent.";
    }
    return {};
}

const char* modeOf(Program program)
{
    switch (program) {
    case Program::lines:
        return "lines";
    case Program::key:
        return "key";
    case Program::fold:
        return "fold";
    case Program::ends:
        return "ends";
    }
    return "";
}

// A stand-in agent started from the shell of a pane of the test's own tmux server, listed as discovery lists it.
class StandInInTmux : public testing::Test {
protected:
    void start(Program program, Mark mark)
    {
        m_program = program;
        m_mark = mark;
        const auto tmuxProgram = CommandLineTools::find("tmux");
        if (!tmuxProgram) {
            GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
        }
        ExternalTerminalInput::install({});
        QDir().mkpath(gates);
        QDir().mkpath(TestEnvironment::path("agents"));
        ASSERT_TRUE(QFile::copy(TestEnvironment::fake("fake-tty-agent"), claude));
        tmux.emplace(*tmuxProgram);
        tmux->run({"new-session", "-d", "-x", "120", "-y", "24", "-c", TestEnvironment::home(), "/bin/sh"});
        const QStringList panes = tmux->run({"list-panes", "-F", "#{pane_id} #{pane_pid}"}).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(panes.size(), 1);
        pane = panes.at(0).section(' ', 0, 0);
        shell = panes.at(0).section(' ', 1, 1).toInt();
        if (mark == Mark::atOnce) {
            TestEnvironment::writeFile(gates + "/show-mark", {});
        }
        // Its shell writes the gate "ended" once the agent has ended and it has the terminal back. Short
        // paths, from the session's folder, keep the shell's lines about the job on one row each.
        type(QStringLiteral("agents/claude %1 taken.log gates; touch gates/ended").arg(modeOf(program)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (agent = childOf(shell, claude)) != 0; }, 60'000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return holdsTerminal(); }, 60'000)) << screen().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(); }, 60'000)) << screen().toStdString();

        ExternalAgents::ScanOptions options;
        options.printCounts = false;
        const auto rows = AwaitTask::result(ExternalAgents::scan(options));
        ASSERT_TRUE(rows && rows->ok());
        const auto found = std::find_if(rows->value().begin(), rows->value().end(), [&](const HerdrAgent& listed) {
            return listed.externalProcess->pid == agent;
        });
        ASSERT_NE(found, rows->value().end());
        row = *found;
        tmux->run({"set", "-g", "@enters", "0"});
        tmux->run({"set-hook", "-g", "after-send-keys", "set -gF @enters \"#{e|+:#{@enters},1}\""});
    }

    // Typed into the pane as the user would, and entered.
    void type(const QString& line)
    {
        tmux->run({"send-keys", "-t", pane, "-l", "--", line});
        tmux->run({"send-keys", "-t", pane, "Enter"});
    }
    [[nodiscard]] QString screen() const { return tmux->screen(pane); }
    // The agent's first screen, drawn anew.
    [[nodiscard]] bool shown() const
    {
        const QString top = screen().section('\n', 0, 0);
        switch (m_program) {
        case Program::key:
            return top.startsWith("Allow:");
        case Program::fold:
            return top.startsWith("Fold agent");
        case Program::lines:
        case Program::ends:
            return top.startsWith("ready>");
        }
        return false;
    }
    [[nodiscard]] bool holdsTerminal() const
    {
        const auto info = platform::ProcessTable::system().info(agent);
        return info && !info->stopped && info->processGroup == info->terminalGroup;
    }
    [[nodiscard]] bool suspendedInShell() const
    {
        const auto info = platform::ProcessTable::system().info(agent);
        const auto owner = platform::ProcessTable::system().info(shell);
        return info && owner && info->stopped && info->terminalGroup == owner->processGroup;
    }

    void suspend()
    {
        tmux->run({"copy-mode", "-q", "-t", pane});
        tmux->run({"send-keys", "-t", pane, "C-z"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return suspendedInShell(); }, 60'000)) << screen().toStdString();
    }
    void resume()
    {
        suspend();
        type("fg");
        ASSERT_TRUE(QTest::qWaitFor([&] { return holdsTerminal(); }, 60'000)) << screen().toStdString();
        if (m_program == Program::lines) {
            // It draws nothing: the shell's "fg" names it, and the cursor waits on the line below.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const QStringList lines = screen().split('\n');
                    const int cursor = tmux->run({"display-message", "-p", "-t", pane, "#{cursor_y}"}).trimmed().toInt();
                    return cursor > 0 && lines.value(cursor).isEmpty() && lines.value(cursor - 1).contains("claude");
                },
                60'000))
                << screen().toStdString();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(); }, 60'000)) << screen().toStdString();
        }
    }
    // Continued in the background, where it waits for input without reading it.
    void background()
    {
        suspend();
        type("bg");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto info = platform::ProcessTable::system().info(agent);
                return info && !info->stopped && info->processGroup != info->terminalGroup;
            },
            60'000))
            << screen().toStdString();
    }
    void enterState(State state)
    {
        if (state == State::suspended) {
            suspend();
        } else if (state == State::resumed) {
            resume();
        } else if (state == State::background) {
            background();
        }
    }

    // The agent's draft sent as the window's Return does; the line it ends with.
    QString send(const QString& draft)
    {
        hub.draftStore()->setDraft(row.id(), draft);
        hub.sendExternalPrompt(row);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (whileSending) {
                    whileSending();
                }
                return !hub.sendingIDs().contains(row.id());
            },
            60'000));
        return hub.sendStatus().value(row.id());
    }
    // The same on a clock that stands still: the pane is read again only as the clock is moved on.
    QString sendOnClock(const QString& draft, ManualClock& clock)
    {
        hub.draftStore()->setDraft(row.id(), draft);
        hub.sendExternalPrompt(row);
        const bool ended = QTest::qWaitFor(
            [&] {
                const auto due = clock.nextDue();
                if (due && *due <= clock.now().addMSecs(50)) {
                    clock.advance(std::chrono::milliseconds(50));
                }
                return !hub.sendingIDs().contains(row.id());
            },
            120'000);
        EXPECT_TRUE(ended);
        return hub.sendStatus().value(row.id());
    }

    // The first try, left unconfirmed: a tmux mode hides the pane once the paste went, or the mark of a
    // folded paste shows only after the try has given up.
    void firstTryUnconfirmed(const QString& text)
    {
        if (m_mark == Mark::afterFirstTry) {
            ManualClock clock;
            EXPECT_EQ(sendOnClock(text, clock), unconfirmed) << screen().toStdString();
            ASSERT_TRUE(QFileInfo::exists(gates + "/pasted-1"));
            TestEnvironment::writeFile(gates + "/show-mark", {});
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen().contains("[Pasted text #1, 2000 chars]"); }, 60'000))
                << screen().toStdString();
            return;
        }
        if (m_program == Program::ends) {
            EXPECT_EQ(send(text), sentence(Outcome::ended)) << screen().toStdString();
            return;
        }
        tmux->run({"set-hook", "-g", "after-paste-buffer", "copy-mode -t " + pane});
        EXPECT_EQ(send(text), unconfirmed) << screen().toStdString();
        tmux->run({"set-hook", "-gu", "after-paste-buffer"});
        tmux->run({"copy-mode", "-q", "-t", pane});
    }

    [[nodiscard]] QStringList taken() const
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                               : QStringList();
    }
    [[nodiscard]] int enters() const { return tmux->run({"show", "-gv", "@enters"}).trimmed().toInt(); }

    Program m_program = Program::lines;
    Mark m_mark = Mark::atOnce;
    QString claude = TestEnvironment::path("agents/claude");
    QString log = TestEnvironment::path("taken.log");
    std::function<void()> whileSending;
    QString gates = TestEnvironment::path("gates");
    std::optional<TmuxServer> tmux;
    QString pane;
    int shell = 0;
    int agent = 0;
    HerdrAgent row;
    HerdrClient hub;
};

class AgentInTmux : public StandInInTmux, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override { start(GetParam().program, GetParam().mark); }
};

TEST_P(AgentInTmux, KeysGoOnlyToTheAgentAndEnterOnlyWhereItsInputLineShowsTheReply)
{
    const Case& c = GetParam();
    const QString text = replyOf(c.length);
    if (c.program == Program::ends) {
        // It ends once the paste reaches it; the paste returns once its shell has the terminal back.
        tmux->run({"set-hook", "-g", "after-paste-buffer",
                   "run-shell \"while [ ! -e " + gates + "/ended ]; do sleep 0.01; done\""});
    }
    QString draft = text;
    if (c.attempt == Attempt::first) {
        enterState(c.state);
    } else {
        firstTryUnconfirmed(text);
        enterState(c.state);
        if (c.attempt == Attempt::retryEdited) {
            draft = replyOf(c.length, true);
        }
    }
    if (c.mark == Mark::late) {
        // The mark shows once the paste has reached it, while the app reads the pane.
        whileSending = [&] {
            if (QFileInfo::exists(gates + "/pasted-1") && !QFileInfo::exists(gates + "/show-mark")) {
                TestEnvironment::writeFile(gates + "/show-mark", {});
            }
        };
    }
    tmux->run({"set", "-g", "@enters", "0"});
    const QString status = send(draft);

    EXPECT_EQ(status, sentence(c.outcome)) << screen().toStdString();
    EXPECT_EQ(enters(), c.outcome == Outcome::sent ? 1 : 0) << screen().toStdString();
    QStringList expected = c.taken;
    expected.replaceInStrings("<reply>", text);
    EXPECT_EQ(taken(), expected) << screen().toStdString();
    EXPECT_EQ(hub.draftStore()->draft(row.id()), c.outcome == Outcome::sent ? QString() : draft);
    // No shell ever ran a reply.
    EXPECT_FALSE(QFileInfo::exists(TestEnvironment::path("ran-by-shell.x")));
    EXPECT_FALSE(screen().contains("not found")) << screen().toStdString();
    if (c.outcome == Outcome::suspended && c.attempt == Attempt::first && c.length >= 20) {
        EXPECT_FALSE(screen().contains(text.left(20))) << "nothing was typed: " << screen().toStdString();
    }
}

const QString reply = "<reply>";

const Case cases[] = {
    // Running: each program takes the reply as it does, and only a screen that moved on gets no Enter.
    {"plainOne", Program::lines, State::running, 1, Attempt::first, Outcome::sent, {"line: " + reply}},
    {"plainTwenty", Program::lines, State::running, 20, Attempt::first, Outcome::sent, {"line: " + reply}},
    {"plainLong", Program::lines, State::running, 2000, Attempt::first, Outcome::sent, {"line: " + reply}},
    {"keyOne", Program::key, State::running, 1, Attempt::first, Outcome::keysTaken, {"answer 1 to git status"}},
    {"keyTwenty", Program::key, State::running, 20, Attempt::first, Outcome::sent, {"enter on git status: " + reply}},
    {"keyLong", Program::key, State::running, 2000, Attempt::first, Outcome::sent, {"enter on git status: " + reply}},
    {"foldOne", Program::fold, State::running, 1, Attempt::first, Outcome::sent, {"paste: 1 chars", "submit: " + reply}},
    {"foldTwenty", Program::fold, State::running, 20, Attempt::first, Outcome::sent,
     {"paste: 20 chars", "submit: " + reply}},
    {"foldLongMarkLate", Program::fold, State::running, 2000, Attempt::first, Outcome::sent,
     {"paste: 2000 chars", "submit: " + reply}, Mark::late},
    // Suspended with Ctrl-Z: its shell has the terminal, and nothing is typed there.
    {"plainOneSuspended", Program::lines, State::suspended, 1, Attempt::first, Outcome::suspended, {}},
    {"plainTwentySuspended", Program::lines, State::suspended, 20, Attempt::first, Outcome::suspended, {}},
    {"plainLongSuspended", Program::lines, State::suspended, 2000, Attempt::first, Outcome::suspended, {}},
    {"keyOneSuspended", Program::key, State::suspended, 1, Attempt::first, Outcome::suspended, {}},
    {"keyTwentySuspended", Program::key, State::suspended, 20, Attempt::first, Outcome::suspended, {}},
    {"keyLongSuspended", Program::key, State::suspended, 2000, Attempt::first, Outcome::suspended, {}},
    {"foldOneSuspended", Program::fold, State::suspended, 1, Attempt::first, Outcome::suspended, {}},
    {"foldTwentySuspended", Program::fold, State::suspended, 20, Attempt::first, Outcome::suspended, {}},
    {"foldLongSuspended", Program::fold, State::suspended, 2000, Attempt::first, Outcome::suspended, {}},
    // Resumed with fg: as if it had never stopped.
    {"plainOneResumed", Program::lines, State::resumed, 1, Attempt::first, Outcome::sent, {"line: " + reply}},
    {"plainTwentyResumed", Program::lines, State::resumed, 20, Attempt::first, Outcome::sent, {"line: " + reply}},
    {"plainLongResumed", Program::lines, State::resumed, 2000, Attempt::first, Outcome::sent, {"line: " + reply}},
    {"keyOneResumed", Program::key, State::resumed, 1, Attempt::first, Outcome::keysTaken, {"answer 1 to git status"}},
    {"keyTwentyResumed", Program::key, State::resumed, 20, Attempt::first, Outcome::sent,
     {"enter on git status: " + reply}},
    {"keyLongResumed", Program::key, State::resumed, 2000, Attempt::first, Outcome::sent,
     {"enter on git status: " + reply}},
    {"foldOneResumed", Program::fold, State::resumed, 1, Attempt::first, Outcome::sent,
     {"paste: 1 chars", "submit: " + reply}},
    {"foldTwentyResumed", Program::fold, State::resumed, 20, Attempt::first, Outcome::sent,
     {"paste: 20 chars", "submit: " + reply}},
    {"foldLongResumed", Program::fold, State::resumed, 2000, Attempt::first, Outcome::sent,
     {"paste: 2000 chars", "submit: " + reply}},
    // Ending right after the paste: no Enter, and the window says where the text may stand.
    {"endsOne", Program::ends, State::running, 1, Attempt::first, Outcome::ended, {"ended"}},
    {"endsTwenty", Program::ends, State::running, 20, Attempt::first, Outcome::ended, {"ended"}},
    {"endsLong", Program::ends, State::running, 2000, Attempt::first, Outcome::ended, {"ended"}},
    // Continued in the background: its shell reads the terminal.
    {"endsTwentyBackground", Program::ends, State::background, 20, Attempt::first, Outcome::background, {}},
    // After "Couldn't confirm…": the whole reply in the input line gets Enter alone, the line as it was gets
    // the paste, anything else nothing.
    {"plainOneRetried", Program::lines, State::running, 1, Attempt::retry, Outcome::sent, {"line: " + reply}},
    {"plainTwentyRetried", Program::lines, State::running, 20, Attempt::retry, Outcome::sent, {"line: " + reply}},
    {"plainLongRetried", Program::lines, State::running, 2000, Attempt::retry, Outcome::sent, {"line: " + reply}},
    {"keyOneRetried", Program::key, State::running, 1, Attempt::retry, Outcome::paneChanged, {"answer 1 to git status"}},
    {"keyTwentyRetried", Program::key, State::running, 20, Attempt::retry, Outcome::sent,
     {"enter on git status: " + reply}},
    {"foldTwentyRetried", Program::fold, State::running, 20, Attempt::retry, Outcome::sent,
     {"paste: 20 chars", "submit: " + reply}},
    {"foldLongRetriedMarkLate", Program::fold, State::running, 2000, Attempt::retry, Outcome::paneChanged,
     {"paste: 2000 chars"}, Mark::afterFirstTry},
    {"foldLongEditedMarkLate", Program::fold, State::running, 2000, Attempt::retryEdited, Outcome::paneChanged,
     {"paste: 2000 chars"}, Mark::afterFirstTry},
    {"plainTwentyEdited", Program::lines, State::running, 20, Attempt::retryEdited, Outcome::paneChanged, {}},
    {"plainTwentyRetriedSuspended", Program::lines, State::suspended, 20, Attempt::retry, Outcome::suspended, {}},
    {"foldLongRetriedSuspended", Program::fold, State::suspended, 2000, Attempt::retry, Outcome::suspended,
     {"paste: 2000 chars"}},
    {"plainOneRetriedResumed", Program::lines, State::resumed, 1, Attempt::retry, Outcome::paneChanged, {}},
    {"keyOneRetriedResumed", Program::key, State::resumed, 1, Attempt::retry, Outcome::paneChanged,
     {"answer 1 to git status"}},
    {"foldTwentyRetriedResumed", Program::fold, State::resumed, 20, Attempt::retry, Outcome::sent,
     {"paste: 20 chars", "submit: " + reply}},
    {"endsTwentyRetried", Program::ends, State::running, 20, Attempt::retry, Outcome::notFound, {"ended"}},
};

INSTANTIATE_TEST_SUITE_P(Replies, AgentInTmux, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Keys pressed from the app (the controls pad's and the screen notice's keys, through the hub's outside
// terminal, and Stop) reach the agent only while it holds its terminal, checked right before each.
class KeysToAgentInTmux : public AgentInTmux {};

TEST_P(KeysToAgentInTmux, GoOnlyWhileItHoldsItsTerminal)
{
    const Case& c = GetParam();
    enterState(c.state);
    tmux->run({"set", "-g", "@enters", "0"});
    OutsideTerminal terminal;
    const auto pressed = AwaitTask::result(terminal.press("enter", row, {}));
    ASSERT_TRUE(pressed.has_value());
    hub.stop(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.stopping().isEmpty(); }, 60'000));

    const QString refusal = c.outcome == Outcome::suspended
        ? "The agent is suspended in its tmux pane, so no key was pressed: its shell would have read it. Resume the "
          "agent there, then try again."
        : "The agent no longer holds the terminal of its tmux pane, so no key was pressed. Bring it to the foreground "
          "there, then try again.";
    if (c.outcome == Outcome::sent) {
        EXPECT_TRUE(pressed->ok()) << pressed->error().toStdString();
        EXPECT_EQ(hub.sendStatus().value(row.id()), "Stopped.");
        EXPECT_EQ(enters(), 2) << "Enter and Escape";
    } else {
        EXPECT_EQ(pressed->ok() ? QString() : pressed->error(), refusal);
        EXPECT_EQ(hub.sendStatus().value(row.id()), "Couldn't stop it: " + refusal);
        EXPECT_EQ(enters(), 0) << screen().toStdString();
    }
    EXPECT_EQ(taken(), c.taken) << screen().toStdString();
}

const Case keys[] = {
    {"running", Program::lines, State::running, 0, Attempt::first, Outcome::sent, {"line: "}},
    {"suspended", Program::lines, State::suspended, 0, Attempt::first, Outcome::suspended, {}},
    {"resumed", Program::lines, State::resumed, 0, Attempt::first, Outcome::sent, {"line: "}},
    {"background", Program::ends, State::background, 0, Attempt::first, Outcome::background, {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeysToAgentInTmux, testing::ValuesIn(keys),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A line the window shows after "Couldn't confirm…" (an upload's, a stop's, a refusal's, a command card's)
// leaves what the last try did as it was: the next Send follows the retry rule, typing nothing twice.
struct LineCase {
    const char* name;
    bool submitted;  // the first try's Enter went
    void (*show)(AgentSends& sends, const QString& id);
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineAfterUnconfirmedInTmux : public StandInInTmux, public testing::WithParamInterface<LineCase> {
protected:
    void SetUp() override { start(Program::lines, Mark::atOnce); }
};

TEST_P(LineAfterUnconfirmedInTmux, KeepsTheRetryRule)
{
    const LineCase& c = GetParam();
    const QString text = replyOf(20);
    // A tmux mode hides the pane once the paste went, or once its Enter went.
    const QString hidden = c.submitted ? "after-send-keys" : "after-paste-buffer";
    tmux->run({"set-hook", "-g", hidden, "copy-mode -t " + pane});
    EXPECT_EQ(send(text), unconfirmed) << screen().toStdString();
    tmux->run({"set-hook", "-gu", hidden});
    tmux->run({"copy-mode", "-q", "-t", pane});
    if (c.submitted) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return taken().size() == 1; }, 60'000)) << screen().toStdString();
    }

    c.show(hub.sends(), row.id());
    if (c.submitted) {
        EXPECT_EQ(send(text), TmuxDelivery::notTypedAgain());
        EXPECT_EQ(hub.draftStore()->draft(row.id()), text);
    } else {
        EXPECT_EQ(send(text), sent) << screen().toStdString();
    }
    EXPECT_EQ(taken(), QStringList({"line: " + text})) << "typed once: " << screen().toStdString();
}

const LineCase lines[] = {
    {"uploadBeforeEnter", false,
     [](AgentSends& sends, const QString& id) { sends.setStatus(id, "The upload finished; its remote path was added to the draft."); }},
    {"uploadAfterEnter", true,
     [](AgentSends& sends, const QString& id) { sends.setStatus(id, "The upload finished; its remote path was added to the draft."); }},
    {"stopBeforeEnter", false, [](AgentSends& sends, const QString& id) { sends.setStatus(id, "Stopped."); }},
    {"stopAfterEnter", true, [](AgentSends& sends, const QString& id) { sends.setStatus(id, "Stopped."); }},
    {"refusalBeforeEnter", false,
     [](AgentSends& sends, const QString& id) { sends.setStatus(id, "A file whose path holds a line break can't be attached."); }},
    {"refusalAfterEnter", true,
     [](AgentSends& sends, const QString& id) { sends.setStatus(id, "A file whose path holds a line break can't be attached."); }},
    {"commandBeforeEnter", false,
     [](AgentSends& sends, const QString& id) { sends.setSendStatus(id, "Codex runs /review in its terminal."); }},
    {"commandAfterEnter", true,
     [](AgentSends& sends, const QString& id) { sends.setSendStatus(id, "Codex runs /review in its terminal."); }},
};

INSTANTIATE_TEST_SUITE_P(Lines, LineAfterUnconfirmedInTmux, testing::ValuesIn(lines),
                         [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

} // namespace TmuxAgentReplies
