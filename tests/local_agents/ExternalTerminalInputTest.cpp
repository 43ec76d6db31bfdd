/*
 * Checks how text, keys and focus requests reach an agent's terminal tab, from the wording of the
 * scripts to the sentence for each outcome. A request climbs the agent's parent processes with ps
 * until it meets a known host, runs that host's script, and turns the exit code and output into a
 * Host or a Failure. TerminalFakes supplies the process chain and the script answers and records
 * the runs, so tests compare what was passed as well as what came back. The calls are
 * asynchronous, and AwaitTask::result waits for them.
 */
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"

#include "TerminalApps.h"

#include "support/AwaitTask.h"
#include "support/TerminalFakes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

using namespace ExternalTerminalInput;
using namespace TerminalApps;

namespace {

// A task that doesn't finish becomes a Failure with its own text, so a hang shows up as a
// mismatched sentence.
Result<Host> performed(const Action& action, const HerdrAgent& agent)
{
    return AwaitTask::result(perform(action, agent)).value_or(Failure{"test", 0, "did not finish"});
}

// Folds both outcomes into one string, the host's name or the error, so that tables can compare
// successes and failures alike.
QString sentence(const Result<Host>& result) { return result ? name(result.value()) : result.error(); }

} // namespace

TEST(ExternalTerminalInput, ScriptsReadWhatTheCallerPasses)
{
    // The arguments after the script: Ghostty gets title, folder, action, text or key, and modifiers;
    // Terminal gets the device, the action and the text. A script reading past them would fail at run time.
    const auto lastItem = [](const QString& script) {
        // Finds the highest argument number a script mentions, compared as a number so that 10
        // would rank above 9.
        int last = 0;
        static const QRegularExpression item(QStringLiteral("item (\\d+) of argv"));
        for (auto it = item.globalMatch(script); it.hasNext();) {
            last = std::max(last, it.next().captured(1).toInt());
        }
        return last;
    };
    // The fifth item is the modifier, which is passed with "keymod" but not with "text" or
    // "focus", so the script can read it in that branch alone.
    EXPECT_EQ(lastItem(ghosttyScript()), 5);
    EXPECT_EQ(lastItem(terminalScript()), 3);
    // These words are a contract between the caller and the script: renaming an action on one side
    // needs the same change on the other.
    for (const char* action : {"\"focus\"", "\"key\"", "\"keymod\""}) {
        EXPECT_TRUE(ghosttyScript().contains(QLatin1String(action))) << action;
    }
    EXPECT_TRUE(terminalScript().contains(QLatin1String("\"focus\"")));
    // Each script answers with the words the caller tells apart.
    for (const QString& script : {ghosttyScript(), terminalScript()}) {
        EXPECT_TRUE(script.contains(QLatin1String("return \"ok\""))) << script.toStdString();
        EXPECT_TRUE(script.contains(QLatin1String("return \"missing\""))) << script.toStdString();
    }
    EXPECT_TRUE(ghosttyScript().contains(QLatin1String("return \"ambiguous\"")));
    EXPECT_TRUE(ghosttyScript().startsWith("on run argv\n    set wanted to item 1 of argv\n"));
    EXPECT_TRUE(ghosttyScript().contains("            input text (item 4 of argv) to target\n            delay 0.15\n"));
    // Falling out of the search must end in "missing", so a tab that isn't found still gets an
    // answer.
    EXPECT_TRUE(terminalScript().endsWith("    end tell\n    return \"missing\"\nend run"));
    // A run of line breaks becomes one blank: "\r\n\r\n" gives one, while the blank after "words"
    // plus U+2028 gives two. The leading blank is kept.
    EXPECT_EQ(flattened(" two\r\n\r\nwords \u2028x\u0085y\vz"), " two words  x y z");
    // Keys never travel inside typed text.
    EXPECT_EQ(flattened("a\x1b[201~b\x03" "c\x15" "d\x7f\te"), "a[201~bcd\te");
}

TEST(ExternalTerminalInput, ClimbingToTheTerminal)
{
    TerminalFakes fakes;
    const HerdrAgent agent = fakes.agent();
    struct Case {
        QStringList parents;
        std::optional<Host> host;
        int psRuns;
    };
    // psRuns counts one lookup per step. The herdr row stops at its second step although Ghostty
    // stands above it, and the row of eight numbers shows the limit: eight lookups, and the
    // Ghostty in ninth place is not reached.
    const QList<Case> cases = {
        {{"zsh", ghosttyApp}, Host::ghostty, 2},
        {{"-zsh", "login", terminalApp}, Host::terminal, 3},
        {{"zsh", "tmux: server"}, Host::tmux, 2},
        {{"zsh", "/usr/local/bin/herdr", ghosttyApp}, std::nullopt, 2},
        {{"1", "2", "3", "4", "5", "6", "7", "8", ghosttyApp}, std::nullopt, 8},
        {{"zsh"}, std::nullopt, 2},  // the next lookup finds nothing
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parents.join(" > ").toStdString());
        fakes.parents(c.parents);
        // An unfinished climb reads as Host::terminal, so it can't pass for one that ended without
        // a host.
        EXPECT_EQ(AwaitTask::result(host(*agent.externalProcess)).value_or(Host::terminal), c.host);
        // The fake's list of runs grows over the whole loop, so the expected size is a running
        // total.
        runs += c.psRuns;
        ASSERT_EQ(fakes.psRuns().size(), runs);
        EXPECT_EQ(fakes.psRuns().constLast().mid(0, 3), QStringList({"-o", "ppid=,comm=", "-p"}));
    }

    ExternalProcess orphan = *agent.externalProcess;
    orphan.parent = 1;
    EXPECT_EQ(AwaitTask::result(host(orphan)).value_or(Host::terminal), std::nullopt);
    EXPECT_EQ(fakes.psRuns().size(), runs) << "a parent of 1 runs no ps";

    HerdrAgent noProcess = agent;
    noProcess.externalProcess.reset();
    EXPECT_EQ(sentence(performed(Action::typing("hi"), noProcess)),
              "Replies reach agents in tmux panes only, and this agent isn't in one.");
}

TEST(ExternalTerminalInput, GhosttyAndTerminalGetTheirScriptsAndTexts)
{
    TerminalFakes fakes;
    const HerdrAgent agent = fakes.agent("Fix login", "/work/api");
    fakes.reply("ok\n");

    fakes.parents({"zsh", ghosttyApp});
    EXPECT_EQ(sentence(performed(Action::typing(" two\n\nwords\n"), agent)), "Ghostty");
    EXPECT_EQ(sentence(performed(Action::keyWith("c", "control"), agent)), "Ghostty");
    EXPECT_EQ(sentence(performed(Action::focus(), agent)), "Ghostty");

    fakes.parents({"zsh", terminalApp});
    EXPECT_EQ(sentence(performed(Action::typing(" two\n\nwords\n"), agent)), "Terminal");
    EXPECT_EQ(sentence(performed(Action::focus(), agent)), "Terminal");
    EXPECT_EQ(sentence(performed(Action::key("escape"), agent)),
              "Terminal doesn't accept keys from other apps. Use Show tab and answer there.");

    const QString g = ghosttyScript();
    const QString t = terminalScript();
    // Ghostty gets the text with its line breaks, while Terminal gets one line: the inner breaks
    // become a blank and the last one is dropped. The title goes out with a blank in front, and
    // focus passes an empty text to keep its argument count.
    EXPECT_EQ(fakes.scripts(), QList<QStringList>({
                                   {"-e", g, " Fix login", "/work/api", "text", " two\n\nwords\n"},
                                   {"-e", g, " Fix login", "/work/api", "keymod", "c", "control"},
                                   {"-e", g, " Fix login", "/work/api", "focus", ""},
                                   {"-e", t, "/dev/pts/4", "text", " two words"},
                                   {"-e", t, "/dev/pts/4", "focus", ""},
                               }))
        << "keys to Terminal run no script";
}

TEST(ExternalTerminalInput, RepliesBecomeSentences)
{
    TerminalFakes fakes;
    const HerdrAgent agent = fakes.agent();
    fakes.parents({ghosttyApp});
    struct Case {
        QString output;
        int exit;
        QString sentence;
    };
    // The output is trimmed and compared as a whole word, so "okay" is not "ok" and falls under
    // the missing tab. On a failing exit the last line that isn't blank is quoted, or "unknown
    // error" if there is none.
    const QList<Case> cases = {
        {"  ok \n", 0, "Ghostty"},
        {"ambiguous\n", 0, "More than one Ghostty tab matches this conversation, so nothing was sent."},
        {"missing\n", 0, "Couldn't find this agent's Ghostty tab, so nothing was sent."},
        {"okay", 0, "Couldn't find this agent's Ghostty tab, so nothing was sent."},
        {"execution error: Not authorized to send Apple events to Ghostty. (-1743)", 1,
         "The system didn't let Skelbrune type into Ghostty. Allow it in System Settings \u203A Privacy & Security "
         "\u203A Automation, then send again."},
        {"first line\nsyntax error: nope\n\n", 1, "Couldn't type into Ghostty: syntax error: nope"},
        {" \n \n", 1, "Couldn't type into Ghostty: unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        fakes.reply(c.output, c.exit);
        EXPECT_EQ(sentence(performed(Action::typing("hi"), agent)), c.sentence);
    }

    // A program that never started is told apart: nothing reached the tab.
    ExternalTerminalInput::install({TestEnvironment::path("no/osascript"), TestEnvironment::fake("fake-ps"), &fakes.table});
    // The fake ps is still in place, so the climb reaches Ghostty and starting the script is the
    // one step that fails.
    const Result<Host> notStarted = performed(Action::typing("hi"), agent);
    EXPECT_EQ(sentence(notStarted),
              "Couldn't type into Ghostty: The program “" + TestEnvironment::path("no/osascript") +
                  "” could not be started: No such file or directory.");
    EXPECT_EQ(notStarted.failure().kind, FailureKind::notStarted);
}

// Once the agent has ended, its tab may be back at a shell prompt, where a reply would run as a
// command. The process is therefore checked before any script starts.
TEST(ExternalTerminalInput, NothingIsTypedAtATerminalWhoseAgentEnded)
{
    TerminalFakes fakes;
    const HerdrAgent agent = fakes.agent();
    fakes.parents({terminalApp});
    fakes.reply("ok");
    fakes.agentExits();
    EXPECT_EQ(sentence(performed(Action::typing("rm -rf build"), agent)),
              "Couldn't find this agent's Terminal tab, so nothing was sent.");
    EXPECT_TRUE(fakes.scripts().isEmpty());

    // Another process that took the same id later is not the agent either.
    fakes.proc.add(TerminalFakes::agentPid, "claude", ::getuid(), 'S', (136u << 8) | 4u, 5000, {}, TerminalFakes::shellPid);
    // The id is alive again here, so a check of the id alone would let the text through.
    EXPECT_EQ(sentence(performed(Action::typing("rm -rf build"), agent)),
              "Couldn't find this agent's Terminal tab, so nothing was sent.");
    EXPECT_TRUE(fakes.scripts().isEmpty());
}

TEST(ExternalTerminalInput, PressTriesGhosttyNamesAndKeepsTheOneThatWorked)
{
    TerminalFakes fakes;
    const HerdrAgent agent = fakes.agent();
    fakes.parents({ghosttyApp});
    fakes.replies({QJsonObject{{"argument", 5}, {"equals", "escape"}, {"output", "bad key"}, {"exit", 1}},
                   QJsonObject{{"output", "ok"}, {"exit", 0}}});
    // Lists the key names in the order they were sent, since index 5 of a recorded call holds the
    // key. The first fake reply above tests the same argument, so "escape" fails and other names
    // get "ok".
    const auto keysSent = [&] {
        QStringList keys;
        for (const QStringList& call : fakes.scripts()) {
            keys << call.at(5);
        }
        return keys;
    };

    EXPECT_TRUE(AwaitTask::result(press("escape", agent, {})).value_or(Failure{}).ok());
    EXPECT_EQ(keysSent(), QStringList({"escape", "esc"}));
    // The name that worked is remembered between calls, so the second press goes straight to "esc"
    // and adds one script.
    EXPECT_TRUE(AwaitTask::result(press("escape", agent, {})).value_or(Failure{}).ok());
    EXPECT_EQ(keysSent(), QStringList({"escape", "esc", "esc"}));

    // The remembered name belongs to its key: "f5" goes out as itself.
    EXPECT_TRUE(AwaitTask::result(press("f5", agent, {})).value_or(Failure{}).ok());
    EXPECT_EQ(keysSent().constLast(), "f5");

    // The kept name never falls back to the others.
    fakes.replies({QJsonObject{{"output", "gone"}, {"exit", 1}}});
    // The fallback here is a success, so a press that doesn't finish fails the assertion below
    // instead of passing as the expected error.
    const Status failed = AwaitTask::result(press("escape", agent, {})).value_or(Status(Done{}));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Couldn't type into Ghostty: gone");
    // One more "esc" and no "escape" after it: a failure of the remembered name is reported at
    // once.
    EXPECT_EQ(keysSent(), QStringList({"escape", "esc", "esc", "f5", "esc"}));
}
