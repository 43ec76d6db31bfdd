#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"
#include "platform/ProcessTable.h"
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
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

// Replies to the real Claude Code and the real Codex TUI in panes of a tmux server of the test's own, each run
// offline against a local stand-in of its model's service: one table per program, its rows in turn on one start
// of it, each row an agent's state with the outcome of each Send, up to the third. A reply is typed and entered
// once where the agent reads keys at an empty input line (idle, working, running a tool, under its npm
// launcher, after a dialog answered in its pane); nothing is typed while text stands in its input line (a note,
// the prompt its stop put back), a dialog is up, its terminal gathers lines (continued after SIGSTOP, then
// brought back with fg) or it ended. A dialog is never answered by a reply's key: the reply of one character
// is "1", its first option.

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
        return QStringLiteral("1");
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

// Whether a request the stand-in received holds `text`, as its JSON spells it.
bool holds(const LocalHttpServer& server, const QString& text)
{
    const QByteArray spelled = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(2).chopped(2);
    const QList<LocalHttpServer::Request>& requests = server.requests();
    return std::any_of(requests.cbegin(), requests.cend(),
                       [&](const LocalHttpServer::Request& request) { return request.body.contains(spelled); });
}

// A message as the program sent it: trimmed, and a paste Claude Code folded unwrapped from its tags.
QString unwrapped(const QString& text)
{
    static const QRegularExpression pasted(R"re(^<pasted_content id="([^"]*)">\n(.*)\n</pasted_content id="\1">$)re",
                                           QRegularExpression::DotMatchesEverythingOption);
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = pasted.match(trimmed);
    return match.hasMatch() ? match.captured(2) : trimmed;
}

bool holdsText(const QJsonValue& value, const QString& text)
{
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        return std::any_of(items.begin(), items.end(), [&](const QJsonValue& item) { return holdsText(item, text); });
    }
    const QJsonObject object = value.toObject();
    for (auto field = object.begin(); field != object.end(); ++field) {
        if ((field.key() == "text" && unwrapped(field.value().toString()) == text.trimmed()) || holdsText(field.value(), text)) {
            return true;
        }
    }
    return false;
}

// Whether the stand-in was asked with `text` as a message of its own: a text of exactly it, neither glued to
// what stood in the input line nor typed twice.
bool askedAlone(const LocalHttpServer& server, const QString& text)
{
    const QByteArray spelled = QJsonDocument(QJsonArray{text.trimmed()}).toJson(QJsonDocument::Compact).mid(2).chopped(2);
    const QList<LocalHttpServer::Request>& requests = server.requests();
    return std::any_of(requests.cbegin(), requests.cend(), [&](const LocalHttpServer::Request& request) {
        return request.body.contains(spelled) && holdsText(QJsonDocument::fromJson(request.body).object(), text);
    });
}

// One state of the agent and what each Send in it does.
struct Row {
    const char* name;
    std::function<void()> enter;
    QList<int> lengths;        // of the reply of each Send, in turn
    QString outcome;           // the line each Send ends with
    // How the agent is seen to take a reply sent; by default its model is asked with it alone.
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

    // Typed into the pane as the user would, and entered once it shows: a program that takes keys coming fast
    // for a paste would take an Enter among them for a line break.
    void type(const QString& line)
    {
        const auto shown = [&] { return screen().count(line.left(40)); };
        const qsizetype before = shown();
        tmux.run({"send-keys", "-t", "0", "-l", "--", line});
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() > before; }, RealClaudeCode::bound)) << screen().toStdString();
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
    // nowhere on the screen nor in the model's requests and its draft kept.
    void run(const QList<Row>& rows, const LocalHttpServer& model)
    {
        const auto asked = [&](const QString& text) { return askedAlone(model, text); };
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
                        EXPECT_FALSE(holds(model, text));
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
    // The model's reply: a call of the tool `toolName` names, with `tool`, while it names one; else a plain one.
    LocalHttpServer api;
    QString toolName;
    QJsonObject tool;
    api.setHandler([&](const LocalHttpServer::Request& request) { return RealClaudeCode::turnReply(request, toolName, tool); });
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
    const auto asked = [&](const QString& text) { return askedAlone(api, text); };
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
        // A question of its own (the AskUserQuestion tool): its cursor row shows the option it would pick.
        {"a question dialog up",
         [&] {
             const auto option = [](const QString& label) { return QJsonObject{{"label", label}, {"description", "Count " + label}}; };
             toolName = "AskUserQuestion";
             tool = QJsonObject{{"questions", QJsonArray{QJsonObject{
                                                  {"question", "Which bird should I count?"}, {"header", "Bird"}, {"multiSelect", false},
                                                  {"options", QJsonArray{option("Gulls"), option("Robins"), option("Crows")}}}}}};
             a.type("ask me which bird");
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("Which bird should I count?"); }, RealClaudeCode::bound))
                 << a.screen().toStdString();
         },
         {20, 1, 2000}, standing("1. Gulls")},
        // Answered in its pane, after no reply's key ("1" among them) answered it.
        {"the question answered in its pane",
         [&] {
             ASSERT_TRUE(a.shows("Type something else")) << "the dialog answered: " << a.screen().toStdString();
             toolName.clear();
             a.tmux.run({"send-keys", "-t", "0", "Enter"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return holds(api, "=\"Gulls\""); }, RealClaudeCode::bound)) << a.screen().toStdString();
             idle();
         },
         {20, 1, 2000}, sent},
        // A permission dialog for a Bash call: what its cursor row shows is quoted.
        {"a permission dialog up",
         [&] {
             toolName = "Bash";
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
             ASSERT_TRUE(a.shows("Do you want to proceed?")) << "the dialog answered: " << a.screen().toStdString();
             toolName.clear();
             a.tmux.run({"send-keys", "-t", "0", "Enter"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(TestEnvironment::path("project/marker")); },
                                         RealClaudeCode::bound))
                 << a.screen().toStdString();
         },
         {20, 1}, sent, queued,
         [&] {
             TestEnvironment::writeFile(gate, {});
             ASSERT_TRUE(QTest::qWaitFor([&] { return holds(api, replyOf(20, "running a Bash tool")) && !a.shows("esc to interrupt"); },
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
             // Continued in the background, it may stop itself on the terminal again, before or as fg hands
             // it the terminal (on a busy machine): then its shell's prompt comes back, and fg is typed again.
             const auto stopped = [&] {
                 const auto info = platform::ProcessTable::system().info(pid);
                 return info && info->stopped;
             };
             const auto atShellPrompt = [&] {
                 const QStringList rows = a.screen().trimmed().split('\n');
                 return rows.last().trimmed() == "$";
             };
             for (int tries = 0; tries < 3; ++tries) {
                 a.type("fg");
                 ASSERT_TRUE(QTest::qWaitFor(
                     [&] { return (a.mode() && a.mode()->canonical && !stopped()) || (stopped() && atShellPrompt()); },
                     RealClaudeCode::bound))
                     << a.screen().toStdString();
                 if (!stopped()) {
                     break;
                 }
             }
             ASSERT_FALSE(stopped()) << a.screen().toStdString();
         },
         {20, 1}, notReading},
        {"ended",
         [&] {
             ::kill(pid, SIGTERM);
             ASSERT_TRUE(QTest::qWaitFor([&] { return childOf(a.shell, executable) == 0; }, RealClaudeCode::bound));
         },
         {20}, notFound},
    };
    a.run(rows, api);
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
    // Asked to "Run the command", its model calls for a command outside the sandbox, which Codex asks to approve.
    LocalHttpServer model;
    model.setHandler([](const LocalHttpServer::Request& request) {
        return request.method == "GET" ? LocalHttpServer::Response{200, R"({"models":[]})"}
                                       : RealCodex::escalating(request, "touch marker");
    });
    const QString project = TestEnvironment::path("project");
    QDir().mkpath(project);
    TestEnvironment::writeFile(qEnvironmentVariable("CODEX_HOME") + "/config.toml",
                               RealCodex::offlineConfig(model.url()) + "\n[projects.\"" + project.toUtf8()
                                   + "\"]\ntrust_level = \"trusted\"\n");
    const auto daemon = qScopeGuard([] { RealCodex::endProgramsInHome(); });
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
    const auto ready = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("Ask Codex to do anything") && !a.shows("esc to interrupt"); },
                                    RealClaudeCode::bound))
            << a.screen().toStdString();
    };
    const auto emptyComposer = [&] {
        a.tmux.run({"send-keys", "-t", "0", "C-u"});
        ready();
    };
    // A turn on a prompt its model never answers, stopped with the window's stop.
    const auto working = [&] {
        ready();
        model.setAnswering(false);
        a.type("count the gulls");
        ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("esc to interrupt"); }, RealClaudeCode::bound)) << a.screen().toStdString();
    };
    const auto stop = [&] {
        a.hub.stop(a.row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return a.hub.stopping().isEmpty(); }, RealClaudeCode::bound));
        ASSERT_EQ(a.hub.sendStatus().value(a.row.id()), "Stopped.");
        model.setAnswering(true);
    };
    const QString dialog = "Would you like to run the following command?";
    const QList<Row> rows = {
        {"idle", [] {}, {20, 1, 2000}, sent},
        {"a draft in its composer",
         [&] {
             ready();
             a.tmux.run({"send-keys", "-t", "0", "-l", "--", "a draft here"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("\u203a a draft here"); }, RealClaudeCode::bound));
         },
         {20, 1}, standing("a draft here"), {}, emptyComposer},
        // Its approval of a command: the cursor stands on the dialog's last row.
        {"a command's approval dialog up",
         [&] {
             ready();
             a.type("Run the command");
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows(dialog); }, RealClaudeCode::bound)) << a.screen().toStdString();
         },
         {20, 1, 2000}, standing("Press enter to confirm or esc to cancel")},
        // Approved in its pane, after no reply's key ("1" among them) answered it.
        {"the dialog answered in its pane",
         [&] {
             ASSERT_TRUE(a.shows(dialog) && !QFileInfo::exists(project + "/marker")) << "answered: " << a.screen().toStdString();
             a.tmux.run({"send-keys", "-t", "0", "y"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(project + "/marker"); }, RealClaudeCode::bound))
                 << a.screen().toStdString();
             ready();
         },
         {20, 1, 2000}, sent},
        // Its stop leaves the composer empty.
        {"its turn stopped",
         [&] {
             working();
             stop();
             ready();
         },
         {20, 1}, sent},
        // A follow-up the user queued with Tab while it worked: its stop puts that back into the composer.
        {"a queued message put back by its stop",
         [&] {
             working();
             a.tmux.run({"send-keys", "-t", "0", "-l", "--", "a queued note"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("\u203a a queued note"); }, RealClaudeCode::bound));
             a.tmux.run({"send-keys", "-t", "0", "Tab"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("\u21b3 a queued note"); }, RealClaudeCode::bound))
                 << a.screen().toStdString();
             stop();
             ASSERT_TRUE(QTest::qWaitFor([&] { return a.shows("\u203a a queued note") && !a.shows("esc to interrupt"); },
                                         RealClaudeCode::bound))
                 << a.screen().toStdString();
         },
         {20, 1},
         "Its tmux pane shows \"a queued note\" where the message would be typed: the stopped message stands in its "
         "input, so nothing was typed; send or clear it there first.",
         {}, emptyComposer},
    };
    a.run(rows, model);
}

} // namespace RealAgentReplies
