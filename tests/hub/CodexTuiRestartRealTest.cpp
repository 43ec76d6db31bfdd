#include "bridges/CodexLive.h"
#include "bridges/CodexLocalServer.h"
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"

#include "support/AwaitTask.h"
#include "support/HubSources.h"
#include "support/LocalHttpServer.h"
#include "support/RealCodex.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int generousWaitMs = 60000;

QByteArray shortName(int pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

} // namespace

// The real Codex TUI in tmux panes that run it with no shell. Restarted in place (respawn-pane -k, as after
// a crash), its pane's new process is met by a discovery pass before it runs the TUI, as a pass woken by
// the old TUI's exit meets it: here the new process waits for a line before it becomes the TUI, so the
// pass meets it every time. The next pass lists it again, and with two more TUIs in the folder each one
// is listed once.
TEST(CodexTuiRestartReal, ARestartedTuiIsListedAgainAndEveryTuiOnce)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    const auto tmuxProgram = CommandLineTools::find("tmux");
    if (!tmuxProgram) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    LocalHttpServer model;
    model.setHandler(RealCodex::greeting);
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();
    const QString folder = TestEnvironment::path("project");
    QDir().mkpath(folder);
    const QString remote = "unix://" + CodexLocalServer::socketPath();
    TmuxServer tmux(*tmuxProgram);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "40", "-c", folder, *program, "--remote", remote});

    const auto panePid = [&](const QString& pane) {
        return tmux.run({"display-message", "-p", "-t", pane, "#{pane_pid}"}).trimmed().toInt();
    };
    // The TUI's input line is its last line that starts with "›".
    const auto ready = [&](const QString& pane) {
        return QTest::qWaitFor(
            [&] {
                const QStringList shown = tmux.screen(pane).split('\n');
                return std::any_of(shown.cbegin(), shown.cend(), [](const QString& line) { return line.trimmed().startsWith("›"); });
            },
            generousWaitMs);
    };
    HerdrClient hub;
    // One pass of each discovery loop: the outside agents, then the live conversations.
    QList<HerdrAgent> found;
    const auto pass = [&] {
        ExternalAgents::ScanOptions options;
        options.printCounts = false;
        const auto rows = AwaitTask::result(ExternalAgents::scan(options));
        const auto live = AwaitTask::result(CodexLive::list({}));
        ASSERT_TRUE(rows && rows->ok());
        ASSERT_TRUE(live && live->ok());
        found = rows->value();
        HubSources::setExternalAgents(hub, found);
        HubSources::setCodexAgents(hub, live->value());
    };
    const auto rowsOf = [&](int pid) {
        return std::count_if(found.cbegin(), found.cend(), [&](const HerdrAgent& row) {
            return row.externalProcess && row.externalProcess->pid == pid;
        });
    };
    // What the panel lists in the folder: each TUI's row, or the one conversation it stands for.
    const auto listedInFolder = [&] {
        const QList<HerdrAgent> primary = hub.inventory().primary;
        return std::count_if(primary.cbegin(), primary.cend(), [&](const HerdrAgent& row) { return row.context == folder; });
    };

    ASSERT_TRUE(ready("0")) << tmux.screen("0").toStdString();
    const int first = panePid("0");
    pass();
    EXPECT_EQ(rowsOf(first), 1);
    EXPECT_EQ(listedInFolder(), 1);

    tmux.run({"respawn-pane", "-k", "-t", "0", "sh", "-c", R"(read line; exec "$0" --remote "$1")", *program, remote});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panePid("0") != first && shortName(panePid("0")) == "sh"; }, generousWaitMs));
    const int restarted = panePid("0");
    pass();
    EXPECT_EQ(rowsOf(restarted), 0) << "not yet the TUI";
    tmux.run({"send-keys", "-t", "0", "Enter"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortName(restarted) == "codex"; }, generousWaitMs));
    ASSERT_TRUE(ready("0")) << tmux.screen("0").toStdString();
    pass();
    EXPECT_EQ(rowsOf(restarted), 1) << "listed again at the next pass";
    EXPECT_EQ(listedInFolder(), 1);

    for (const QString window : {":1", ":2"}) {
        tmux.run({"new-window", "-d", "-t", window, "-c", folder, *program, "--remote", remote});
        ASSERT_TRUE(ready(window)) << tmux.screen(window).toStdString();
    }
    pass();
    for (const int pid : {restarted, panePid(":1"), panePid(":2")}) {
        EXPECT_EQ(rowsOf(pid), 1) << pid;
    }
    EXPECT_EQ(listedInFolder(), 3);
}
