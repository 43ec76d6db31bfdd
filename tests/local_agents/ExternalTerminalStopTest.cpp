/*
 * Checks what happens when an agent running in an outside terminal is stopped with a key. Each
 * test fakes the agent's chain of parent processes, since that chain decides whether the key goes
 * through a Ghostty script, a Terminal script or tmux. The fakes answer every run with scripted
 * output and record its arguments, which the tests compare with the exact commands expected.
 * Failures are compared as the sentences a user would read.
 */
#include "local_agents/ExternalTerminalInput.h"

#include "TerminalApps.h"

#include "support/AwaitTask.h"
#include "support/TerminalFakes.h"

#include <gtest/gtest.h>

using namespace ExternalTerminalInput;
using namespace TerminalApps;

namespace {

// Flattens the outcome to one string, so a single comparison covers success and error text. A task
// that never finishes yields "did not finish" and fails the comparison.
QString stopped(const HerdrAgent& agent, const QString& key)
{
    const Status status = AwaitTask::result(stop(agent, key, {})).value_or(Status(Failure{"test", 0, "did not finish"}));
    return status ? QStringLiteral("stopped") : status.error();
}

} // namespace

TEST(ExternalTerminalStop, GhosttyGetsTheKeyAndTerminalAFocusThenSystemEvents)
{
    TerminalFakes fakes;
    const HerdrAgent agent = fakes.agent("Fix login", "/work/api");
    fakes.reply("ok\n");

    fakes.parents({"zsh", ghosttyApp});
    EXPECT_EQ(stopped(agent, "ctrl+c"), "stopped");
    EXPECT_EQ(stopped(agent, "esc"), "stopped");
    fakes.parents({"zsh", terminalApp});
    EXPECT_EQ(stopped(agent, "ctrl+c"), "stopped");
    EXPECT_EQ(stopped(agent, "esc"), "stopped");

    const QString g = ghosttyScript();
    const QString t = terminalScript();
    // Ghostty takes one run per key, Terminal two: the focus run must come first, because System
    // Events sends keystrokes to whatever is in front.
    EXPECT_EQ(fakes.scripts(),
              QList<QStringList>({
                  {"-e", g, " Fix login", "/work/api", "keymod", "c", "control"},
                  {"-e", g, " Fix login", "/work/api", "key", "escape"},
                  {"-e", t, "/dev/pts/4", "focus", ""},
                  {"-e", "delay 0.2", "-e", "tell application \"System Events\" to keystroke \"c\" using control down"},
                  {"-e", t, "/dev/pts/4", "focus", ""},
                  {"-e", "delay 0.2", "-e", "tell application \"System Events\" to key code 53"},
              }));
}

TEST(ExternalTerminalStop, FailuresBecomeSentences)
{
    TerminalFakes fakes;
    const HerdrAgent agent = fakes.agent();
    fakes.parents({terminalApp});
    const QString accessibility =
        "To stop agents in Terminal, allow Skelbrune in System Settings \u203A Privacy & Security \u203A Accessibility.";
    // The first three outputs share one sentence though they differ in wording, code and letter
    // case; the last is passed on with its surrounding whitespace trimmed.
    const struct {
        const char* output;
        QString sentence;
    } cases[] = {
        {"System Events got an error: osascript is not allowed to send keystrokes. (1002)", accessibility},
        {"execution error: (-1719)", accessibility},
        {"Skelbrune needs ASSISTIVE access", accessibility},
        {"  \n something else broke \n", "something else broke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // Argument 1 is the text after the first "-e", so only the System Events run fails; the
        // focus run before it falls through to the "ok" reply.
        fakes.replies({QJsonObject{{"argument", 1}, {"equals", "delay 0.2"}, {"output", c.output}, {"exit", 1}},
                       QJsonObject{{"output", "ok"}, {"exit", 0}}});
        EXPECT_EQ(stopped(agent, "esc"), c.sentence);
    }

    // A Ghostty window on this system is not one Skelbrune types into: the sentence must not suggest it is.
    for (const QStringList& parents : {QStringList{"zsh", "sshd"}, QStringList{"zsh", "/usr/bin/ghostty"}}) {
        fakes.parents(parents);
        EXPECT_EQ(stopped(agent, "esc"), "Stop reaches agents in tmux panes only, and this agent isn't in one.");
    }
}

TEST(ExternalTerminalStop, ATmuxPaneGetsTheKeyThroughTmux)
{
    TerminalFakes fakes;
    const HerdrAgent agent = fakes.agent();
    fakes.parents({"zsh", "tmux: server"});
    // A recording tmux: the scripted fake answers its pane listing and logs every run.
    const QString bin = TestEnvironment::path("bin");
    QDir().mkpath(bin);
    QFile::link(TestEnvironment::fake("fake-osascript"), bin + "/tmux");
    ScopedEnvironment path;
    path.set("PATH", bin);
    // Argument 2 is the tmux subcommand. The listing maps /dev/pts/4 to pane %3, so keys sent to
    // %1 would mean the wrong pane was picked.
    fakes.replies({QJsonObject{{"argument", 2}, {"equals", "list-panes"}, {"output", "/dev/pts/9 %1\n/dev/pts/4 %3\n"}, {"exit", 0}},
                   QJsonObject{{"argument", 2}, {"equals", "display-message"}, {"output", "0 0 0\n$ \n"}, {"exit", 0}},
                   QJsonObject{{"output", ""}, {"exit", 0}}});

    EXPECT_EQ(stopped(agent, "ctrl+c"), "stopped");
    EXPECT_EQ(stopped(agent, "esc"), "stopped");
    QList<QStringList> keys;
    for (const QStringList& run : fakes.scripts()) {
        if (run.value(2) == "send-keys") {
            keys << run.mid(2);
        }
    }
    EXPECT_EQ(keys, QList<QStringList>({{"send-keys", "-t", "%3", "C-c"}, {"send-keys", "-t", "%3", "Escape"}}));
}
