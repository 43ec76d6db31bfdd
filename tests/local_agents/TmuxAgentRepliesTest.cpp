#include "actions/OutsideTerminal.h"
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"
#include "platform/ProcessTable.h"
#include "platform/TerminalMode.h"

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

// A reply typed into an agent's tmux pane goes only to the agent, only while it reads keys one by one, only onto
// an input line that holds nothing yet, and gets Enter only where the pane shows it in the agent's input line:
// across agents running, suspended (Ctrl-Z from their shell), resumed, quitting, ending right after the paste,
// with a pager or an editor of their own open, and with a tool forked that has not yet started its program;
// replies of 1, 20 and 2,000 characters; a program that reads keys as agents do, one that reads whole lines,
// one that takes a key at once, one that asks below its last question, one that folds long pastes; the first
// try, the one after "Couldn't confirm…" and the Send after that.
// Stand-ins run in real tmux panes of the test's own server.

// Named: the folder's tests are compiled together.
namespace TmuxAgentReplies {

enum class Program { prompt, lines, key, asks, fold, ends };
// `cleared`: the user emptied its input line in the pane, and its footer goes on changing.
// `forking`: a copy of it forked, which has not started the program it forked for.
enum class State { running, suspended, resumed, background, quitting, pager, editor, forking, standing, ticking, keepsLine, cleared };
enum class Attempt { first, retry, retryEdited };
enum class Outcome {
    sent,
    suspended,
    background,
    keysTaken,
    lineTaken,
    lineEmptied,
    ended,
    notFound,
    notReading,
    programOpen,
    unconfirmed,
    takenAlready,
};
// When the folding program shows the mark of a long paste: at once, once the app has read the pane after the
// paste, or only once the first try has given up waiting for it.
enum class Mark { atOnce, late, afterFirstTry };

struct Case {
    const char* name;
    Program program;
    State state;
    int length;  // 1, 20 or 2000
    Attempt attempt;
    QList<Outcome> outcomes;  // of each Send in turn: the first (or the retry), then the Sends after it
    QStringList taken;        // what the agent logged at the end; "<reply>" stands for the reply
    Mark mark = Mark::atOnce;
    QString standing = {};    // what a line taken quotes
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A reply of `length` characters; the 20-character one would make a file if a shell ever ran it, and so would
// the one given to a pager, which runs a line that begins with "!".
QString replyOf(int length, bool edited = false)
{
    if (length == 1) {
        return edited ? QStringLiteral("2") : QStringLiteral("1");
    }
    if (length == 20) {
        return edited ? QStringLiteral("touch ran-by-shell.y") : QStringLiteral("touch ran-by-shell.x");
    }
    if (length == 21) {
        return QStringLiteral("!touch ran-by-shell.x");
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

QString sentence(Outcome outcome, const QString& standing = {})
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
    case Outcome::lineTaken:
        return "Its tmux pane shows \"" + standing
            + "\" where the message would be typed, so nothing was typed; send or clear it there first.";
    case Outcome::lineEmptied:
        return "The input line in its tmux pane is empty, but the screen changed since the message was typed there, "
               "so nothing was typed. Look at the pane; the next Send types it, and your draft is kept.";
    case Outcome::ended:
        return "The agent ended after the message was typed, so Enter wasn't pressed; the text may still stand in "
               "its shell's line in its tmux pane. Your draft is kept.";
    case Outcome::notFound:
        return "Couldn't find this agent's tmux pane, so nothing was sent.";
    case Outcome::notReading:
        return "The agent isn't reading keys now, so nothing was typed in its tmux pane: it may be quitting, or its "
               "terminal waits for a whole line. Look at it there, then send again; your draft is kept.";
    case Outcome::programOpen:
        return "The agent has a program open in its tmux pane, such as a pager or an editor, so nothing was typed: "
               "that program would have read it. Close it there, then send again; your draft is kept.";
    case Outcome::unconfirmed:
        return unconfirmed;
    case Outcome::takenAlready:
        return "The agent already took this message as keys and showed another screen, so it wasn't typed again. "
               "Answer that screen in its tmux pane, or change the draft to send something else; your draft is kept.";
    }
    return {};
}

// Whether a Send that ends so typed nothing.
bool typesNothing(Outcome outcome)
{
    switch (outcome) {
    case Outcome::sent:
    case Outcome::keysTaken:
    case Outcome::ended:
    case Outcome::unconfirmed:
        return false;
    default:
        return true;
    }
}

const char* modeOf(Program program)
{
    switch (program) {
    case Program::prompt:
        return "prompt";
    case Program::lines:
        return "lines";
    case Program::key:
        return "key";
    case Program::asks:
        return "asks";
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
        case Program::asks:
            return top.startsWith("Allow:");
        case Program::fold:
            return top.startsWith("Fold agent");
        case Program::prompt:
            return top.startsWith("Prompt agent") || top.startsWith("Working");
        case Program::ends:
            return top.startsWith("Ends agent");
        case Program::lines:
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
    // The terminal's mode as the agent left it.
    [[nodiscard]] std::optional<platform::TerminalMode> mode() const
    {
        return platform::terminalMode(tmux->run({"display-message", "-p", "-t", pane, "#{pane_tty}"}).trimmed());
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
        // Drawn anew: the shell's lines about the job are gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown() && !screen().contains("agents/claude"); }, 60'000))
            << screen().toStdString();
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
    // A program of its own open in its terminal, reading keys itself.
    void openProgram(const char* command, const QString& path)
    {
        const QString program = QFileInfo(path).canonicalFilePath();
        const QString file = TestEnvironment::writeFile(TestEnvironment::path("notes.txt"), "notes\n");
        type(QStringLiteral("%1 %2").arg(command, file));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto info = platform::ProcessTable::system().info(childOf(agent, program));
                return info && info->processGroup == info->terminalGroup && mode() && mode()->readsKeys();
            },
            60'000))
            << screen().toStdString();
    }
    void enterState(State state)
    {
        switch (state) {
        case State::suspended:
            suspend();
            break;
        case State::resumed:
            resume();
            break;
        case State::background:
            background();
            break;
        case State::quitting:
            // Its terminal in its normal mode again, the agent still running.
            type("/exit");
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen().contains("Goodbye") && mode() && mode()->canonical; },
                                        60'000))
                << screen().toStdString();
            break;
        case State::pager:
            openProgram("/pager", "/usr/bin/less");
            break;
        case State::editor:
            openProgram("/editor", "/usr/bin/vim");
            break;
        case State::forking:
            type("/fork");
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(gates + "/forked"); }, 60'000))
                << screen().toStdString();
            break;
        case State::standing:
            tmux->run({"send-keys", "-t", pane, "-l", "--", "half typed note"});
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen().contains("\u276f half typed note"); }, 60'000));
            break;
        case State::ticking:
            TestEnvironment::writeFile(gates + "/ticks", {});
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen().contains("shortcuts 2"); }, 60'000));
            break;
        case State::keepsLine:
            TestEnvironment::writeFile(gates + "/keeps-line", {});
            break;
        case State::cleared:
            tmux->run({"send-keys", "-t", pane, "C-u"});
            enterState(State::ticking);
            break;
        case State::running:
            break;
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
    // folded paste shows only after the try has given up; one program takes the keys of its own.
    void firstTry(const QString& text)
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
        if (m_program == Program::asks) {
            EXPECT_EQ(send(text), sentence(Outcome::keysTaken)) << screen().toStdString();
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

    Program m_program = Program::prompt;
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
    void SetUp() override
    {
        if (GetParam().state == State::editor && !QFileInfo::exists("/usr/bin/vim")) {
            GTEST_SKIP() << "vim is not installed";
        }
        start(GetParam().program, GetParam().mark);
    }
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
        firstTry(text);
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
    int sends = 0;
    for (const Outcome outcome : c.outcomes) {
        SCOPED_TRACE(++sends);
        std::optional<ManualClock> clock;
        if (c.state == State::keepsLine) {
            clock.emplace();  // ten seconds of reads, on a clock the test moves on
        }
        const QString status = clock ? sendOnClock(draft, *clock) : send(draft);
        EXPECT_EQ(status, sentence(outcome, c.standing)) << screen().toStdString();
        EXPECT_EQ(hub.draftStore()->draft(row.id()), outcome == Outcome::sent ? QString() : draft);
    }
    const auto entered = std::count(c.outcomes.cbegin(), c.outcomes.cend(), Outcome::sent);
    EXPECT_EQ(enters(), c.state == State::keepsLine ? 1 : entered) << screen().toStdString();
    QStringList expected = c.taken;
    expected.replaceInStrings("<reply>", text);
    EXPECT_EQ(taken(), expected) << screen().toStdString();
    // No shell, and no program the agent opened, ever ran a reply.
    if (c.state == State::quitting) {
        TestEnvironment::writeFile(gates + "/exit", {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(gates + "/ended"); }, 60'000));
    }
    EXPECT_FALSE(QFileInfo::exists(TestEnvironment::path("ran-by-shell.x")));
    EXPECT_FALSE(screen().contains("not found")) << screen().toStdString();
    if (typesNothing(c.outcomes.constFirst()) && c.attempt == Attempt::first && c.length >= 20) {
        EXPECT_FALSE(screen().contains(text.left(20))) << "nothing was typed: " << screen().toStdString();
    }
}

const QString reply = "<reply>";
using O = Outcome;
const QString keyOptions = "1. Yes  2. No  >";
const QString foldMark = "[Pasted text #1, 2000 chars]";

const Case cases[] = {
    // Running: each program that reads keys takes the reply as it does; none types onto a line that holds
    // something (the one-key program's options), and only a screen that took the keys gets no Enter.
    {"promptOne", Program::prompt, State::running, 1, Attempt::first, {O::sent}, {reply}},
    {"promptTwenty", Program::prompt, State::running, 20, Attempt::first, {O::sent, O::sent, O::sent}, {reply, reply, reply}},
    {"promptLong", Program::prompt, State::running, 2000, Attempt::first, {O::sent}, {reply}},
    {"keyOne", Program::key, State::running, 1, Attempt::first, {O::lineTaken, O::lineTaken, O::lineTaken}, {},
     Mark::atOnce, keyOptions},
    {"keyTwenty", Program::key, State::running, 20, Attempt::first, {O::lineTaken}, {}, Mark::atOnce, keyOptions},
    {"keyLong", Program::key, State::running, 2000, Attempt::first, {O::lineTaken}, {}, Mark::atOnce, keyOptions},
    {"asksOne", Program::asks, State::running, 1, Attempt::first, {O::keysTaken}, {"answer 1 to git status"}},
    {"asksTwenty", Program::asks, State::running, 20, Attempt::first, {O::sent}, {"enter on git status: " + reply}},
    {"foldOne", Program::fold, State::running, 1, Attempt::first, {O::sent}, {"paste: 1 chars", "submit: " + reply}},
    {"foldTwenty", Program::fold, State::running, 20, Attempt::first, {O::sent},
     {"paste: 20 chars", "submit: " + reply}},
    {"foldLongMarkLate", Program::fold, State::running, 2000, Attempt::first, {O::sent},
     {"paste: 2000 chars", "submit: " + reply}, Mark::late},
    // Its top row and footer changing while the paste lands: typed and entered once.
    {"promptTwentyTicking", Program::prompt, State::ticking, 20, Attempt::first, {O::sent}, {reply}},
    {"promptLongTicking", Program::prompt, State::ticking, 2000, Attempt::first, {O::sent}, {reply}},
    // A screen that changes after Enter, the reply still in its line, gets no second Enter.
    {"promptTwentyKeepsItsLine", Program::prompt, State::keepsLine, 20, Attempt::first, {O::unconfirmed}, {reply}},
    // Text standing in its input line: nothing typed, on any Send.
    {"promptTwentyStanding", Program::prompt, State::standing, 20, Attempt::first,
     {O::lineTaken, O::lineTaken, O::lineTaken}, {}, Mark::atOnce, "half typed note"},
    // A program that reads whole lines, the terminal echoing them: nothing typed.
    {"linesOne", Program::lines, State::running, 1, Attempt::first, {O::notReading}, {}},
    {"linesTwenty", Program::lines, State::running, 20, Attempt::first, {O::notReading, O::notReading, O::notReading}, {}},
    {"linesLong", Program::lines, State::running, 2000, Attempt::first, {O::notReading}, {}},
    // Quitting: its terminal given back its normal mode before it ends. Nothing typed, nothing left for its
    // shell.
    {"promptTwentyQuitting", Program::prompt, State::quitting, 20, Attempt::first, {O::notReading, O::notReading}, {}},
    // A pager or an editor the agent opened reads its terminal: nothing typed into it.
    {"promptPager", Program::prompt, State::pager, 21, Attempt::first, {O::programOpen, O::programOpen}, {}},
    {"promptTwentyEditor", Program::prompt, State::editor, 20, Attempt::first, {O::programOpen}, {}},
    // A tool it forked that has not yet started still runs the agent's program: no program of its own.
    {"promptTwentyForking", Program::prompt, State::forking, 20, Attempt::first, {O::sent, O::sent}, {reply, reply}},
    // Suspended with Ctrl-Z: its shell has the terminal, and nothing is typed there.
    {"promptOneSuspended", Program::prompt, State::suspended, 1, Attempt::first, {O::suspended}, {}},
    {"promptTwentySuspended", Program::prompt, State::suspended, 20, Attempt::first,
     {O::suspended, O::suspended, O::suspended}, {}},
    {"promptLongSuspended", Program::prompt, State::suspended, 2000, Attempt::first, {O::suspended}, {}},
    {"keyOneSuspended", Program::key, State::suspended, 1, Attempt::first, {O::suspended}, {}},
    {"keyTwentySuspended", Program::key, State::suspended, 20, Attempt::first, {O::suspended}, {}},
    {"keyLongSuspended", Program::key, State::suspended, 2000, Attempt::first, {O::suspended}, {}},
    {"foldOneSuspended", Program::fold, State::suspended, 1, Attempt::first, {O::suspended}, {}},
    {"foldTwentySuspended", Program::fold, State::suspended, 20, Attempt::first, {O::suspended}, {}},
    {"foldLongSuspended", Program::fold, State::suspended, 2000, Attempt::first, {O::suspended}, {}},
    // Resumed with fg: as if it had never stopped.
    {"promptOneResumed", Program::prompt, State::resumed, 1, Attempt::first, {O::sent}, {reply}},
    {"promptTwentyResumed", Program::prompt, State::resumed, 20, Attempt::first, {O::sent}, {reply}},
    {"promptLongResumed", Program::prompt, State::resumed, 2000, Attempt::first, {O::sent}, {reply}},
    {"keyOneResumed", Program::key, State::resumed, 1, Attempt::first, {O::lineTaken}, {}, Mark::atOnce, keyOptions},
    {"foldOneResumed", Program::fold, State::resumed, 1, Attempt::first, {O::sent},
     {"paste: 1 chars", "submit: " + reply}},
    {"foldTwentyResumed", Program::fold, State::resumed, 20, Attempt::first, {O::sent},
     {"paste: 20 chars", "submit: " + reply}},
    {"foldLongResumed", Program::fold, State::resumed, 2000, Attempt::first, {O::sent},
     {"paste: 2000 chars", "submit: " + reply}},
    // Ending right after the paste: no Enter, and the window says where the text may stand.
    {"endsOne", Program::ends, State::running, 1, Attempt::first, {O::ended}, {"ended"}},
    {"endsTwenty", Program::ends, State::running, 20, Attempt::first, {O::ended}, {"ended"}},
    {"endsLong", Program::ends, State::running, 2000, Attempt::first, {O::ended}, {"ended"}},
    // Continued in the background: its shell reads the terminal.
    {"endsTwentyBackground", Program::ends, State::background, 20, Attempt::first, {O::background}, {}},
    // After "Couldn't confirm…" or keys the agent took: exactly the reply in the input line gets Enter alone;
    // an empty line gets the paste only on the screen the first paste met; anything else gets nothing, and
    // the Send after that is a first try.
    {"promptOneRetried", Program::prompt, State::running, 1, Attempt::retry, {O::sent}, {reply}},
    {"promptTwentyRetried", Program::prompt, State::running, 20, Attempt::retry, {O::sent}, {reply}},
    {"promptLongRetried", Program::prompt, State::running, 2000, Attempt::retry, {O::sent}, {reply}},
    // Keys the program took are never typed into the screen it showed next, on any Send.
    // An unconfirmed try whose line the user emptied while the screen moved on: nothing, then a first try.
    {"promptTwentyRetriedCleared", Program::prompt, State::cleared, 20, Attempt::retry, {O::lineEmptied, O::sent},
     {reply}},
    {"asksOneRetried", Program::asks, State::running, 1, Attempt::retry,
     {O::takenAlready, O::takenAlready, O::takenAlready}, {"answer 1 to git status"}},
    // A draft changed since is the user's answer to the screen it showed next, typed as a first try.
    {"asksOneEdited", Program::asks, State::running, 1, Attempt::retryEdited, {O::keysTaken},
     {"answer 1 to git status", "answer 2 to rm -rf build"}},
    {"foldTwentyRetried", Program::fold, State::running, 20, Attempt::retry, {O::sent},
     {"paste: 20 chars", "submit: " + reply}},
    {"foldLongRetriedMarkLate", Program::fold, State::running, 2000, Attempt::retry, {O::lineTaken, O::lineTaken},
     {"paste: 2000 chars"}, Mark::afterFirstTry, foldMark},
    {"foldLongEditedMarkLate", Program::fold, State::running, 2000, Attempt::retryEdited, {O::lineTaken},
     {"paste: 2000 chars"}, Mark::afterFirstTry, foldMark},
    {"promptTwentyEdited", Program::prompt, State::running, 20, Attempt::retryEdited, {O::lineTaken, O::lineTaken},
     {}, Mark::atOnce, "touch ran-by-shell.x"},
    {"promptTwentyRetriedSuspended", Program::prompt, State::suspended, 20, Attempt::retry, {O::suspended}, {}},
    {"foldLongRetriedSuspended", Program::fold, State::suspended, 2000, Attempt::retry, {O::suspended},
     {"paste: 2000 chars"}},
    {"promptOneRetriedResumed", Program::prompt, State::resumed, 1, Attempt::retry, {O::sent}, {reply}},
    {"asksOneRetriedResumed", Program::asks, State::resumed, 1, Attempt::retry, {O::takenAlready, O::takenAlready},
     {"answer 1 to git status"}},
    {"foldTwentyRetriedResumed", Program::fold, State::resumed, 20, Attempt::retry, {O::sent},
     {"paste: 20 chars", "submit: " + reply}},
    {"endsTwentyRetried", Program::ends, State::running, 20, Attempt::retry, {O::notFound}, {"ended"}},
};

INSTANTIATE_TEST_SUITE_P(Replies, AgentInTmux, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Keys pressed from the app (the controls pad's and the screen notice's keys, through the hub's outside
// terminal, and Stop) reach the agent only while it reads them itself, checked right before each.
class KeysToAgentInTmux : public AgentInTmux {};

TEST_P(KeysToAgentInTmux, GoOnlyWhileItReadsThem)
{
    const Case& c = GetParam();
    enterState(c.state);
    tmux->run({"set", "-g", "@enters", "0"});
    OutsideTerminal terminal;
    const auto pressed = AwaitTask::result(terminal.press("enter", row, {}));
    ASSERT_TRUE(pressed.has_value());
    hub.stop(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.stopping().isEmpty(); }, 60'000));

    QString refusal = sentence(c.outcomes.constFirst());
    refusal.replace("so nothing was typed", "so no key was pressed")
        .replace("then send again; your draft is kept.", "then try again.");
    if (c.outcomes.constFirst() == Outcome::sent) {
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
    {"running", Program::prompt, State::running, 0, Attempt::first, {O::sent}, {"enter"}},
    {"suspended", Program::prompt, State::suspended, 0, Attempt::first, {O::suspended}, {}},
    {"resumed", Program::prompt, State::resumed, 0, Attempt::first, {O::sent}, {"enter"}},
    {"background", Program::ends, State::background, 0, Attempt::first, {O::background}, {}},
    {"readingLines", Program::lines, State::running, 0, Attempt::first, {O::notReading}, {}},
    {"pager", Program::prompt, State::pager, 0, Attempt::first, {O::programOpen}, {}},
    {"forking", Program::prompt, State::forking, 0, Attempt::first, {O::sent}, {"enter"}},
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
    void SetUp() override { start(Program::prompt, Mark::atOnce); }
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
    EXPECT_EQ(taken(), QStringList({text})) << "typed once: " << screen().toStdString();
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
