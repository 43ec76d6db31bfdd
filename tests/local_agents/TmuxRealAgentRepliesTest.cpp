#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"
#include "platform/TerminalMode.h"

#include "support/AwaitTask.h"
#include "support/LocalHttpServer.h"
#include "support/RealClaudeCode.h"
#include "support/RealCodex.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

// Replies to the real Claude Code and the real Codex TUI in panes of a tmux server of the test's own, each run
// offline against a local stand-in of its model's service: one table per program, its rows in turn on one start
// of it, each row an agent's state with the outcome of each Send, up to the third. A reply is typed and entered
// once where the agent reads keys at an empty input line (idle, working, running a tool, under its npm
// launcher); nothing is typed while text stands in its input line (a note, the prompt its stop put back), a
// dialog is up, its terminal gathers lines (continued after SIGSTOP, then brought back with fg) or it ended.

// Named: the folder's tests are compiled together.
namespace RealAgentReplies {

const QString sent = "Sent to its tmux pane.";

QString standing(const QString& shown)
{
    return "Its tmux pane shows \"" + shown + "\" where the message would be typed, so nothing was typed; send or clear it "
           "there first.";
}

const QString notReading = "The agent isn't reading keys now, so nothing was typed in its tmux pane: it may be quitting, "
                           "or its terminal waits for a whole line. Look at it there, then send again; your draft is kept.";
const QString notFound = "Couldn't find this agent's tmux pane, so nothing was sent.";

// A reply of 1, 20 or 2,000 characters, each of the row's own.
QString replyOf(int length, const QString& row)
{
    if (length == 1) {
        return QStringLiteral("7");
    }
    const QString line = "PLAIN: " + row;
    if (length == 20) {
        return line.leftJustified(20, QLatin1Char('.'), true);
    }
    QString words = line;
    for (int word = 0; words.size() < length; ++word) {
        words += QStringLiteral(" word%1").arg(word);
    }
    return words.left(length);
}

// One state of the agent and what each Send in it does.
struct Row {
    const char* name;
    std::function<void()> enter;
    QList<int> lengths;        // of the reply of each Send, in turn
    QString outcome;           // the line each Send ends with
    // How the agent is seen to take a reply sent; by default its model is asked with it.
    std::function<bool(const QString& reply)> took = {};
    // After the Sends: leaves the agent ready for the next row.
    std::function<void()> leave = [] {};
};

// A program started from a shell in a pane of the test's own tmux server, listed as discovery lists it.
class RealAgent {
public:
    explicit RealAgent(const QString& tmuxProgram) : tmux(tmuxProgram) {}

    // Starts `command` from bash (whose `fg` gives a job back the terminal) in `folder` with `environment`;
    // the agent is the process of `executable` found under `parent` (the shell, or a launcher it started).
    void start(const QString& folder, const QStringList& environment, const QString& command)
    {
        QStringList session{"new-session", "-d", "-x", "120", "-y", "30", "-c", folder};
        for (const QString& variable : environment) {
            session << "-e" << variable;
        }
        tmux.run(session + QStringList{"bash", "--norc", "--noprofile"});
        shell = tmux.run({"display-message", "-p", "-t", "0", "#{pane_pid}"}).trimmed().toInt();
        type("PS1='$ '; " + command);
    }
    // Finds the agent's row once `found` names its process.
    void list(int pid)
    {
        agent = pid;
        ExternalAgents::ScanOptions options;
        options.printCounts = false;
        const auto rows = AwaitTask::result(ExternalAgents::scan(options));
        ASSERT_TRUE(rows && rows->ok());
        const auto found = std::find_if(rows->value().cbegin(), rows->value().cend(), [&](const HerdrAgent& listed) {
            return listed.externalProcess && listed.externalProcess->pid == pid;
        });
        ASSERT_NE(found, rows->value().cend());
        row = *found;
    }

    // Typed into the pane as the user would, and entered.
    void type(const QString& line)
    {
        tmux.run({"send-keys", "-t", "0", "-l", "--", line});
        tmux.run({"send-keys", "-t", "0", "Enter"});
    }
    // Claude Code puts a no-break space after its prompt mark.
    [[nodiscard]] QString screen() const { return tmux.screen("0").replace(QChar(0xA0), QLatin1Char(' ')); }
    [[nodiscard]] bool shows(const QString& text) const { return screen().contains(text); }
    // Claude Code's input line, as far as it shows on the row over the last rule of its screen.
    [[nodiscard]] QString input() const
    {
        const QStringList rows = screen().split('\n');
        qsizetype rule = rows.size() - 1;
        while (rule > 0 && !rows[rule].startsWith(QChar(0x2500))) {
            --rule;
        }
        for (qsizetype row = rule - 1; row >= 0; --row) {
            if (!rows[row].trimmed().isEmpty()) {
                return rows[row].trimmed();
            }
        }
        return {};
    }
    [[nodiscard]] std::optional<platform::TerminalMode> mode() const
    {
        return platform::terminalMode(tmux.run({"display-message", "-p", "-t", "0", "#{pane_tty}"}).trimmed());
    }

    // The agent's draft sent as the window's Return does; the line it ends with.
    QString send(const QString& draft)
    {
        hub.draftStore()->setDraft(row.id(), draft);
        hub.sendExternalPrompt(row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row.id()); }, RealClaudeCode::bound));
        return hub.sendStatus().value(row.id());
    }

    // Each row in turn: its Sends, each line as expected, a sent reply asked of the model, a refused one
    // nowhere on the screen and its draft kept.
    void run(const QList<Row>& rows, const std::function<bool(const QString&)>& asked)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            row.enter();
            for (const int length : row.lengths) {
                SCOPED_TRACE(length);
                const QString text = replyOf(length, row.name);
                EXPECT_EQ(send(text), row.outcome) << screen().toStdString();
                if (row.outcome == sent) {
                    EXPECT_EQ(hub.draftStore()->draft(this->row.id()), "");
                    const auto took = row.took ? row.took : asked;
                    EXPECT_TRUE(QTest::qWaitFor([&] { return took(text); }, RealClaudeCode::bound))
                        << screen().toStdString();
                } else {
                    EXPECT_EQ(hub.draftStore()->draft(this->row.id()), text);
                    // Of one character, the screen and the model's requests hold many.
                    if (length > 1) {
                        EXPECT_FALSE(asked(text));
                        EXPECT_FALSE(screen().contains(text.left(20))) << "nothing typed: " << screen().toStdString();
                    }
                }
            }
            row.leave();
        }
    }

    TmuxServer tmux;
    int shell = 0;
    int agent = 0;
    HerdrAgent row;
    HerdrClient hub;
};

// Whether a request the stand-in received holds `text`, as its JSON spells it.
bool holds(const LocalHttpServer& server, const QString& text)
{
    const QByteArray spelled = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(2).chopped(2);
    const QList<LocalHttpServer::Request>& requests = server.requests();
    return std::any_of(requests.cbegin(), requests.cend(),
                       [&](const LocalHttpServer::Request& request) { return request.body.contains(spelled); });
}

TEST(RealAgentsInTmux, ClaudeCode)
{
    const auto tmuxProgram = CommandLineTools::find("tmux");
    const auto bash = CommandLineTools::find("bash");
    if (!tmuxProgram || !bash) {
        GTEST_SKIP() << "tmux or bash is not installed; scripts/setup installs tmux";
    }
    QString reason;
    const QString claude = RealClaudeCode::program(&reason);
    if (claude.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    ExternalTerminalInput::install({});
    // The model's reply: a Bash call while `tool` names one, else a plain one.
    LocalHttpServer api;
    QJsonObject tool;
    api.setHandler([&](const LocalHttpServer::Request& request) {
        return RealClaudeCode::turnReply(request, tool.isEmpty() ? QString() : QStringLiteral("Bash"), tool);
    });
    const QString project = TestEnvironment::path("project");
    QDir().mkpath(project);
    const QString key = "sk-test-not-a-key";
    // Past its first-run screens: set up, the key approved, the folder trusted.
    const QJsonObject trusted{{"hasTrustDialogAccepted", true}};
    TestEnvironment::writeFile(
        qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/.claude.json",
        QJsonDocument(QJsonObject{{"hasCompletedOnboarding", true},
                                  {"customApiKeyResponses", QJsonObject{{"approved", QJsonArray{key}}, {"rejected", QJsonArray{}}}},
                                  {"projects", QJsonObject{{project, trusted}, {QDir(project).canonicalPath(), trusted}}}})
            .toJson());
    RealAgent a(*tmuxProgram);
    a.start(project,
            {"ANTHROPIC_API_KEY=" + key, "ANTHROPIC_BASE_URL=" + api.url().toString(),
             "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1", "DISABLE_AUTOUPDATER=1"},
            claude + " --permission-mode default");
    const QString executable = QFileInfo(claude).canonicalFilePath();
    int pid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pid = childOf(a.shell, executable)) != 0 && a.shows("\u276f"); },
                                RealClaudeCode::bound))
        << a.screen().toStdString();
    a.list(pid);
    ASSERT_FALSE(HasFatalFailure());
    const auto asked = [&](const QString& text) { return holds(api, text); };
    const QString gate = TestEnvironment::path("tool-may-end");
    const auto idle = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !a.shows("esc to interrupt") && a.input() == "\u276f"; },
                                    RealClaudeCode::bound))
            << a.screen().toStdString();
    };
    const auto emptyInput = [&] {
        a.tmux.run({"send-keys", "-t", "0", "C-u"});
        idle();
    };
    const auto stop = [&] {
        a.hub.stop(a.row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return a.hub.stopping().isEmpty(); }, RealClaudeCode::bound));
        ASSERT_EQ(a.hub.sendStatus().value(a.row.id()), "Stopped.");
    };
    // A reply Claude Code keeps for after its turn shows in its queue.
    const auto queued = [&](const QString& text) { return a.shows("\u276f " + text) && a.shows("Queued"); };
    const QString stopped = replyOf(20, "working");

    const QList<Row> rows = {
        {"idle", [] {}, {20, 1, 2000}, sent},
        {"a note standing in its input line",
         [&] {
             idle();
             a.tmux.run({"send-keys", "-t", "0", "-l", "--", "half typed note"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("\u276f half typed note"); }, RealClaudeCode::bound));
         },
         {20, 1, 2000}, standing("half typed note"), {}, emptyInput},
        // A permission dialog for a Bash call: what its cursor row shows is quoted.
        {"a permission dialog up",
         [&] {
             tool = QJsonObject{{"command", "touch marker && while [ ! -e " + gate + " ]; do sleep 0.1; done"},
                                {"description", "Write the marker"}};
             a.type("run the tool");
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("Do you want to proceed?"); }, RealClaudeCode::bound))
                 << a.screen().toStdString();
         },
         {20, 1, 2000}, standing("1. Yes")},
        // The dialog answered in its pane, the Bash call runs; replies wait in Claude Code's queue, the second
        // typed over the placeholder the first leaves.
        {"running a Bash tool",
         [&] {
             tool = {};
             a.tmux.run({"send-keys", "-t", "0", "Enter"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(TestEnvironment::path("project/marker")); },
                                         RealClaudeCode::bound))
                 << a.screen().toStdString();
         },
         {20, 1}, sent, queued,
         [&] {
             TestEnvironment::writeFile(gate, {});
             ASSERT_TRUE(QTest::qWaitFor([&] { return asked(replyOf(20, "running a Bash tool")) && !a.shows("esc to interrupt"); },
                                         RealClaudeCode::bound))
                 << a.screen().toStdString();
         }},
        // Working on a prompt its model never answers.
        {"working",
         [&] {
             api.setAnswering(false);
             a.type("count the gulls");
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("esc to interrupt"); }, RealClaudeCode::bound));
         },
         {20}, sent, queued},
        // Stopped with the window's stop, the turn the queued reply started puts that reply back in its input.
        {"its turn stopped, the prompt put back",
         [&] {
             stop();
             ASSERT_TRUE(QTest::qWaitFor([&] { return asked(stopped) && a.shows("esc to interrupt"); },
                                         RealClaudeCode::bound))
                 << a.screen().toStdString();
             stop();
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.input() == "\u276f " + stopped; }, RealClaudeCode::bound))
                 << a.screen().toStdString();
         },
         {20, 1},
         "Its tmux pane shows \"" + stopped + "\" where the message would be typed: the stopped message stands in its "
         "input, so nothing was typed; send or clear it there first.",
         {},
         [&] {
             api.setAnswering(true);
             emptyInput();
         }},
        // Stopped by a signal and continued, then given the terminal back by its shell's fg: Claude Code draws
        // its prompt again but leaves the terminal in the normal mode the shell set, which gathers lines and
        // echoes them. One paste stood there twice: the terminal's own echo of it, and Claude Code's drawing of
        // the line once Enter handed it over. Nothing is typed.
        {"continued and brought back with fg",
         [&] {
             ::kill(pid, SIGSTOP);
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("Stopped"); }, RealClaudeCode::bound)) << a.screen().toStdString();
             ::kill(pid, SIGCONT);
             a.type("fg");
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.mode() && a.mode()->canonical; }, RealClaudeCode::bound));
         },
         {20, 1}, notReading},
        {"ended",
         [&] {
             ::kill(pid, SIGTERM);
             ASSERT_TRUE(QTest::qWaitFor([&] { return childOf(a.shell, executable) == 0; }, RealClaudeCode::bound));
         },
         {20}, notFound},
    };
    a.run(rows, asked);
    EXPECT_FALSE(a.screen().contains("command not found")) << a.screen().toStdString();
}

TEST(RealAgentsInTmux, CodexThroughItsNpmLauncher)
{
    const auto tmuxProgram = CommandLineTools::find("tmux");
    const auto bash = CommandLineTools::find("bash");
    const auto node = CommandLineTools::find("node");
    if (!tmuxProgram || !bash || !node) {
        GTEST_SKIP() << "tmux, bash or node is not installed";
    }
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    const QString launcher = program->left(program->indexOf("/node_modules/")) + "/node_modules/.bin/codex";
    if (!program->contains("/node_modules/") || !QFileInfo(launcher).isExecutable()) {
        GTEST_SKIP() << "the Codex program was not installed with npm, so it has no launcher";
    }
    ExternalTerminalInput::install({});
    LocalHttpServer model;
    model.setHandler([](const LocalHttpServer::Request& request) {
        return request.method == "GET" ? LocalHttpServer::Response{200, R"({"models":[]})"} : RealCodex::greeting(request);
    });
    const QString project = TestEnvironment::path("project");
    QDir().mkpath(project);
    TestEnvironment::writeFile(qEnvironmentVariable("CODEX_HOME") + "/config.toml",
                               RealCodex::offlineConfig(model.url()) + "\n[projects.\"" + project.toUtf8()
                                   + "\"]\ntrust_level = \"trusted\"\n");
    RealAgent a(*tmuxProgram);
    a.start(project, {"CODEX_HOME=" + qEnvironmentVariable("CODEX_HOME")}, launcher);
    const QString executable = QFileInfo(*program).canonicalFilePath();
    int pid = 0;
    // The launcher (node) runs the program as its child: the agent is that child, the launcher above it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int nodePid = childOf(a.shell, QFileInfo(*node).canonicalFilePath());
            pid = nodePid ? childOf(nodePid, executable) : 0;
            // Started: its model named below its input line.
            return pid != 0 && a.shows("Ask Codex to do anything") && a.shows("mock-model");
        },
        RealClaudeCode::bound))
        << a.screen().toStdString();
    a.list(pid);
    ASSERT_FALSE(HasFatalFailure());
    const QList<Row> rows = {
        {"idle", [] {}, {20, 1, 2000}, sent},
        {"a draft in its composer",
         [&] {
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("Ask Codex to do anything"); }, RealClaudeCode::bound))
                 << a.screen().toStdString();
             a.tmux.run({"send-keys", "-t", "0", "-l", "--", "a draft here"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("\u203a a draft here"); }, RealClaudeCode::bound));
         },
         {20, 1}, standing("a draft here")},
    };
    a.run(rows, [&](const QString& text) { return holds(model, text); });
}

} // namespace RealAgentReplies
