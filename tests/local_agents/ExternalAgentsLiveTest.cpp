/*
 * Tests agent discovery against real processes. A waiting program copied under an agent's name is
 * started, then looked for in the rows of an in-process HerdrClient or in the counts printed by
 * the app run with --check-discovery-live. The first test steps a manual clock to tell a pass
 * caused by an exit from a timed one; the second compares each printed count with its own reading
 * of the process table.
 */
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"

#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/RunningApp.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A copy of the small waiting program under an agent's name, so the process table lists it as that agent.
QString agentProgram(const QString& name)
{
    const QString folder = TestEnvironment::path("agents");
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    // QFile::copy does not overwrite, so a second call with the same name keeps the existing copy.
    QFile::copy(TestEnvironment::fake("fake-copy"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The row's "pts/" terminal and the folder name in its title, both checked below, come from these
// options.
ChildProcess::Options onTerminal()
{
    ChildProcess::Options options;
    options.ownTerminal = true;
    options.workingFolder = TestEnvironment::home();
    return options;
}

// Rows without a process are skipped before the pid is read.
bool lists(const HerdrClient& hub, pid_t pid)
{
    const auto& rows = hub.externalAgents();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const HerdrAgent& row) { return row.externalProcess && row.externalProcess->pid == pid; });
}

} // namespace

TEST(ExternalAgentsLive, TheHubListsARunningClaudeUntilItExits)
{
    ManualClock clock;
    HerdrClient::Services services;
    // Answers at once with an empty list, so no Codex is needed. The inner lambda captures
    // nothing, so its coroutine does not depend on the lambda's lifetime.
    services.listCodexLive = [] { return []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; }(); };
    HerdrClient hub(std::move(services));
    ChildProcess claude(agentProgram("claude"), {}, onTerminal());
    // Waits until the program runs under its new name before discovery starts.
    ASSERT_EQ(claude.firstLine(), "ready");

    hub.restoreConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists(hub, claude.pid()); }, 60'000));
    const auto& rows = hub.externalAgents();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const HerdrAgent& r) { return r.externalProcess->pid == claude.pid(); });
    EXPECT_EQ(row->provider, "claude");
    EXPECT_EQ(row->title, "Claude · " + QDir(TestEnvironment::home()).dirName());
    EXPECT_TRUE(row->externalProcess->tty.startsWith("pts/"));
    // The exit can only be noticed early if the pid is being watched by now.
    EXPECT_TRUE(hub.watchedProcesses().contains(claude.pid()));

    ::kill(claude.pid(), SIGKILL);
    claude.waitForSignal();
    // Only the exit watcher can bring the next pass before the five-second wait ends.
    qint64 advanced = 0;
    const bool gone = QTest::qWaitFor(
        [&] {
            // Steps of 12 ms stop at 4908, still short of five seconds, so the timed pass never
            // falls due. Reaching that value fails the check below.
            if (advanced < 4900) {
                clock.advance(12ms);
                advanced += 12;
            }
            return !lists(hub, claude.pid());
        },
        60'000);
    EXPECT_TRUE(gone);
    EXPECT_LT(advanced, 4900);
}

TEST(ExternalAgentsLive, CheckDiscoveryLivePrintsEveryPass)
{
    RunningApp app({"--check-discovery-live"});
    QProcess& process = app.process();
    static const QRegularExpression shape(R"(^Observed (\d+) user processes; candidates: (\d+)$)");
    QStringList lines;
    // Gives nothing on a timeout or an unexpected line; each line read is kept for the failure
    // message.
    const auto candidatesOfNextLine = [&]() -> std::optional<int> {
        if (!QTest::qWaitFor([&] { return process.canReadLine(); }, 60'000)) {
            return std::nullopt;
        }
        const QString line = QString::fromUtf8(process.readLine()).chopped(1);
        lines << line;
        const auto match = shape.match(line);
        return match.hasMatch() ? std::optional<int>(match.captured(2).toInt()) : std::nullopt;
    };
    ASSERT_TRUE(candidatesOfNextLine()) << lines.join('\n').toStdString();

    ChildProcess claude(agentProgram("claude"), {}, onTerminal());
    // Started without a terminal, unlike claude, and still expected to count.
    ChildProcess codex(agentProgram("codex"), {"exec"});
    // Other agents of this user (other tests' among them) may come and go meanwhile: a later pass counts
    // these two more than the others the process table shows right after it.
    const auto others = [&] {
        const auto table = NativeProcesses::processes();
        return table ? std::count_if(table->cbegin(), table->cend(), [&](const ExternalProcess& process) {
            return process.uid == int(::getuid()) && process.provider() && process.pid != claude.pid()
                && process.pid != codex.pid();
        }) : -1;
    };
    bool risen = false;
    for (int pass = 0; pass < 6 && !risen; ++pass) {
        const auto now = candidatesOfNextLine();
        ASSERT_TRUE(now) << lines.join('\n').toStdString();
        // With three other agents the pass must say 5. A pass printed too early, or an agent
        // coming or going in between, only costs one of the six tries.
        risen = *now == others() + 2;
    }
    EXPECT_TRUE(risen) << lines.join('\n').toStdString();
    EXPECT_TRUE(app.quitWith(SIGTERM));
}
