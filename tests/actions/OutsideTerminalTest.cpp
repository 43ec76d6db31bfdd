#include "actions/OutsideTerminal.h"

#include "hub/CommandLineTools.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"
#include "platform/ProcessTable.h"
#include "platform/ProcessWindows.h"
#include "support/AwaitTask.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// A desktop whose windows the test decides; it records what it was asked to raise.
class FakeWindows final : public platform::ProcessWindows {
public:
    [[nodiscard]] std::optional<QMultiHash<int, quint32>> byProcess() const override { return listed; }
    bool activate(quint32 window) const override
    {
        if (refuses) {
            return false;
        }
        activated.append(window);
        return true;
    }

    std::optional<QMultiHash<int, quint32>> listed;
    bool refuses = false; // no window manager takes the request
    mutable QList<quint32> activated;
};

} // namespace

// Show tab on an agent in a tmux pane selects the pane and raises the one terminal window that shows its
// session: the window of the nearest parent process of the session's tmux client. When that window cannot
// be told apart, or there is none, nothing is raised and a sentence says so instead of a silent success.
TEST(OutsideTerminal, ShowTabRaisesTheOneTerminalWindowOfATmuxPane)
{
    const auto program = CommandLineTools::find("tmux");
    if (!program) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    ExternalTerminalInput::install({});
    const QString claude = TestEnvironment::path("agents/claude");
    QDir().mkpath(TestEnvironment::path("agents"));
    QFile::copy("/bin/cat", claude);
    QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TmuxServer tmux(*program);
    tmux.run({"new-session", "-d", "-s", "work", "-x", "120", "-y", "20", "/bin/sh"});
    tmux.run({"new-session", "-d", "-s", "elsewhere", "-x", "120", "-y", "20", "/bin/sh"});
    const QString pane = tmux.run({"list-panes", "-t", "work", "-F", "#{pane_id} #{pane_pid}"}).trimmed();
    const int shell = pane.section(' ', 1, 1).toInt();
    tmux.run({"send-keys", "-t", pane.section(' ', 0, 0), "-l", "--", claude});
    tmux.run({"send-keys", "-t", pane.section(' ', 0, 0), "Enter"});
    int agentPid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (agentPid = childOf(shell, claude)) != 0; }, 60'000));
    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    const auto rows = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(rows && rows->ok());
    const auto row = std::find_if(rows->value().begin(), rows->value().end(),
                                  [&](const HerdrAgent& agent) { return agent.externalProcess->pid == agentPid; });
    ASSERT_NE(row, rows->value().end());

    // Each client runs in a terminal of its own, whose parent is this test: the test stands for the
    // terminal program.
    std::vector<std::unique_ptr<ChildProcess>> clients;
    const auto attach = [&](const QString& session) {
        // Counted before the client starts: it may have attached by the time its first line is read.
        const auto count = [&] { return tmux.run({"list-clients", "-t", session}).count('\n'); };
        const auto expected = count() + 1;
        ChildProcess::Options terminal;
        terminal.ownTerminal = true;
        clients.push_back(std::make_unique<ChildProcess>(
            "/bin/sh", QStringList{"-c", "echo attached; unset TMUX; TERM=xterm exec \"$0\" -S \"$1\" attach -t \"$2\"", *program, tmux.socket, session},
            terminal));
        ASSERT_TRUE(QTest::qWaitFor([&] { return count() == expected; }, 60'000));
    };
    const int terminal = int(::getpid());
    const QString selectedOnly = QStringLiteral("Selected its tmux pane, but ");
    const struct {
        const char* name;
        int clients; // attached to the agent's session before the case
        std::optional<QMultiHash<int, quint32>> windows;
        QList<quint32> raised;
        QString error;
        bool refuses = false;
    } cases[] = {
        {"no terminal shows the session", 0, QMultiHash<int, quint32>{{terminal, 7}}, {}, selectedOnly + "no terminal is showing its tmux session."},
        {"one client, one window", 1, QMultiHash<int, quint32>{{terminal, 7}, {1, 9}}, {7}, {}},
        {"one client, one window, no window manager to raise it", 0, QMultiHash<int, quint32>{{terminal, 7}}, {},
         selectedOnly + "this desktop doesn't let Skelbrune bring its terminal window to the front.", true},
        {"one client, two windows of its terminal", 0, QMultiHash<int, quint32>{{terminal, 7}, {terminal, 8}}, {},
         selectedOnly + "its terminal window couldn't be told apart from others, so none was brought to the front."},
        {"one client, no window of its terminal", 0, QMultiHash<int, quint32>{{1, 9}}, {}, selectedOnly + "its terminal window wasn't found."},
        {"not an X11 desktop", 0, std::nullopt, {},
         selectedOnly + "this desktop doesn't let Skelbrune bring its terminal window to the front."},
        {"two clients", 1, QMultiHash<int, quint32>{{terminal, 7}}, {},
         selectedOnly + "its terminal window couldn't be told apart from others, so none was brought to the front."},
    };
    attach("elsewhere"); // a client of another session never counts
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.clients; ++i) {
            attach("work");
        }
        FakeWindows windows;
        windows.listed = c.windows;
        windows.refuses = c.refuses;
        OutsideTerminal outside(windows, nullptr);
        const auto shown = AwaitTask::result(outside.focus(*row, {}));
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->ok() ? QString() : shown->error(), c.error);
        EXPECT_EQ(windows.activated, c.raised);
    }
}
