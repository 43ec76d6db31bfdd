#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"
#include "preferences/SkelbrunePreferences.h"

#include "ConversationIds.h"

#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/FakeConversationReader.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace AgentRows;
using namespace std::chrono_literals;
using namespace ConversationIds;

namespace {

// What the fake neighbours were asked to do, in order.
using Log = std::shared_ptr<QStringList>;

// One source of agent rows: answers with `rows` or fails with `failure`, optionally after a pause of
// the shared clock (a pass that takes time).
struct FakeListing {
    QList<HerdrAgent> rows;
    std::optional<QString> failure;
    platform::Millis pause{0};
    int calls = 0;

    HerdrClient::AgentListing listing()
    {
        return [this]() -> QCoro::Task<Result<QList<HerdrAgent>>> {
            ++calls;
            const auto pauseFor = pause;
            if (pauseFor.count() > 0) {
                co_await platform::sleep(pauseFor);
            }
            if (failure) {
                co_return HerdrProtocol::failure(*failure);
            }
            // QCoro moves from an lvalue that converts to the result type: return a copy.
            co_return Result<QList<HerdrAgent>>(rows);
        };
    }
};

class Discovery : public testing::Test {
protected:
    Discovery()
    {
        HerdrClient::Services services;
        services.scanExternal = scan.listing();
        services.listCodexLive = codex.listing();
        auto permissions = std::make_unique<StubPermissions>();
        permissions->onStart = [log = log] { *log << "permissions start"; };
        auto requests = std::make_unique<StubCodexRequests>();
        requests->onStart = [log = log](const QString& socketPath) { *log << "codex requests start " + socketPath; };
        requests->onWatch = [watched = watched](const QSet<QString>& conversations) { *watched << conversations; };
        services.claudePermissions = std::move(permissions);
        services.codexRequests = std::move(requests);
        services.installClaudeHook = [log = log] { *log << "hook"; };
        // No app server here: the usage pass ends at once instead of on a background thread.
        services.codexUsage = []() -> QCoro::Task<std::optional<ProviderUsage>> { co_return std::nullopt; };
        hub = std::make_unique<HerdrClient>(std::move(services));
        reader.answerAtOnce(conversation({}));
    }

    // Waits on the real event loop, without moving the shared clock, until the local loop has been woken
    // and has scheduled its short pause.
    [[nodiscard]] bool woken()
    {
        return QTest::qWaitFor([&] { return clock.nextDue() == clock.now().addMSecs(12); }, 20000);
    }

    ManualClock clock;
    FakeConversationReader reader;
    FakeListing scan;
    FakeListing codex;
    Log log = std::make_shared<QStringList>();
    std::shared_ptr<QList<QSet<QString>>> watched = std::make_shared<QList<QSet<QString>>>();
    std::unique_ptr<HerdrClient> hub;
    const QString sessions = qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/sessions";
};

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

} // namespace

TEST_F(Discovery, StartsTheServicesInOrderAndEachLoopOnce)
{
    hub->restoreConnection();
    EXPECT_EQ(*log, QStringList({"permissions start", "hook",
                                 "codex requests start " + qEnvironmentVariable("CODEX_HOME") +
                                     "/app-server-control/app-server-control.sock"}));
    EXPECT_EQ(scan.calls, 1);
    EXPECT_EQ(codex.calls, 1);

    hub->restoreConnection();
    clock.advance(3s);
    EXPECT_EQ(scan.calls, 1) << "no second local loop";
    EXPECT_EQ(codex.calls, 2) << "no second live loop";
}

TEST_F(Discovery, LocalPassesFollowEveryFiveSecondsAndAnUnchangedScanPublishesNothing)
{
    scan.rows = {outside(QCoreApplication::applicationPid(), "gemini")};
    hub->restoreConnection();
    ASSERT_EQ(hub->externalAgents(), scan.rows);
    const auto all = hub->inventory().all;
    QSignalSpy changed(hub.get(), &HerdrClient::changed);
    QSignalSpy inventory(hub.get(), &HerdrClient::inventoryChanged);

    clock.advance(5000ms);
    EXPECT_EQ(scan.calls, 1);
    clock.advance(12ms);
    EXPECT_EQ(scan.calls, 2);
    clock.advance(5012ms);
    EXPECT_EQ(scan.calls, 3);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(inventory.count(), 0);
    EXPECT_EQ(hub->inventory().all, all);
}

TEST_F(Discovery, AWakeDuringAPassSkipsTheNextWait)
{
    scan.pause = 100ms;
    hub->restoreConnection();
    clock.advance(50ms);
    hub->wakeDiscovery();  // while the first pass runs
    clock.advance(50ms);
    EXPECT_EQ(scan.calls, 1);
    clock.advance(12ms);
    EXPECT_EQ(scan.calls, 2) << "12 ms after the pass, without the 5-second wait";

    clock.advance(100ms + 5000ms);
    EXPECT_EQ(scan.calls, 2) << "the flag is spent: the following pass waits again";
    clock.advance(12ms);
    EXPECT_EQ(scan.calls, 3);
}

TEST_F(Discovery, AWatchedProcessThatExitsWakesTheNextPass)
{
    QProcess child;
    child.start("/bin/sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());
    const int pid = static_cast<int>(child.processId());
    scan.rows = {outside(pid, "gemini")};
    hub->restoreConnection();
    EXPECT_EQ(hub->watchedProcesses(), QList<int>({pid}));
    EXPECT_EQ(hub->watchedPaths(), QStringList()) << "no sessions folder, and a gemini agent has no session file";
    clock.advance(1s);

    child.kill();
    ASSERT_TRUE(woken());
    clock.advance(11ms);
    EXPECT_EQ(scan.calls, 1);
    clock.advance(1ms);
    EXPECT_EQ(scan.calls, 2);

    scan.rows = {};
    clock.advance(5012ms);
    EXPECT_EQ(hub->watchedProcesses(), QList<int>()) << "dropped once the scan no longer finds it";
}

TEST_F(Discovery, SessionFilesAreWatchedPerClaudeAgent)
{
    const int pid = QCoreApplication::applicationPid();
    const QString file = sessions + "/" + QString::number(pid) + ".json";
    ASSERT_TRUE(QDir().mkpath(sessions));
    writeFile(file, R"({"status":"busy"})");
    // A Claude Code agent without a process has nothing to watch; another provider only its process.
    HerdrAgent noProcess = outside(1, "claude");
    noProcess.externalProcess.reset();
    noProcess.paneID = "no-process";
    scan.rows = {outside(pid, "claude"), outside(pid + 1, "gemini"), noProcess};
    hub->restoreConnection();
    EXPECT_EQ(hub->watchedPaths(), QStringList({sessions, file}));
    EXPECT_EQ(hub->watchedProcesses(), QList<int>({pid, pid + 1}));

    // Rewritten in place: wakes the loop and keeps its watcher.
    writeFile(file, R"({"status":"idle"})");
    ASSERT_TRUE(woken());
    EXPECT_EQ(hub->watchedPaths(), QStringList({sessions, file}));
    clock.advance(12ms);
    // One rewrite is several inotify events; a busy machine may deliver them in two batches, and a
    // batch that lands during the pause earns one more pass.
    EXPECT_GE(scan.calls, 2);

    // Replaced by a rename: wakes the loop and drops the watcher; the next pass watches the new file.
    // (The folder's own watcher wakes the loop too, so the wait is for the drop.)
    const auto dropped = [&] {
        return QTest::qWaitFor([&] { return hub->watchedPaths() == QStringList({sessions}); }, 20000) && woken();
    };
    clock.advance(1s);
    writeFile(file + ".tmp", R"({"status":"busy"})");
    ASSERT_EQ(std::rename(QFile::encodeName(file + ".tmp").constData(), QFile::encodeName(file).constData()), 0);
    ASSERT_TRUE(dropped());
    clock.advance(12ms);
    EXPECT_EQ(hub->watchedPaths(), QStringList({sessions, file}));

    // Deleted: wakes the loop and drops the watcher; nothing to watch again while it is gone.
    clock.advance(1s);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(dropped());
    clock.advance(12ms);
    EXPECT_EQ(hub->watchedPaths(), QStringList({sessions}));
    EXPECT_GE(scan.calls, 4);
}

TEST_F(Discovery, TheSessionsFolderComesFromClaudeConfigDirWithoutNormalising)
{
    const QString config = TestEnvironment::path("claude-config/");
    const struct {
        const char* name;
        std::optional<QString> variable;
        QString folder;
    } cases[] = {
        {"set, with a trailing slash", config, config + "/sessions"},
        {"unset", std::nullopt, TestEnvironment::home() + "/.claude/sessions"},
        {"empty, as if unset", QString(""), TestEnvironment::home() + "/.claude/sessions"},
        {"relative, as if unset", QString("claude-config"), TestEnvironment::home() + "/.claude/sessions"},
    };
    const int pid = QCoreApplication::applicationPid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.set("CLAUDE_CONFIG_DIR", c.variable);
        ASSERT_TRUE(QDir().mkpath(c.folder));
        TestEnvironment::writeFile(c.folder + "/" + QString::number(pid) + ".json", "{}");
        FakeListing outsideScan;
        outsideScan.rows = {outside(pid, "claude")};
        HerdrClient::Services services;
        services.scanExternal = outsideScan.listing();
        HerdrClient other(std::move(services));
        other.restoreConnection();
        EXPECT_EQ(other.watchedPaths(), QStringList({c.folder, c.folder + "/" + QString::number(pid) + ".json"}));
    }
}

TEST_F(Discovery, AFailedScanEmptiesTheListKeepsTheWatchersAndSaysWhy)
{
    ASSERT_TRUE(QDir().mkpath(sessions));
    const int pid = QCoreApplication::applicationPid();
    scan.rows = {outside(pid, "claude")};
    hub->restoreConnection();
    const QStringList paths = hub->watchedPaths();
    ASSERT_EQ(paths.size(), 1) << "the session file does not exist yet";

    scan.failure = "The process table could not be read.";
    clock.advance(5012ms);
    EXPECT_TRUE(hub->externalAgents().isEmpty());
    EXPECT_EQ(hub->discoveryError(), "Local discovery unavailable: The process table could not be read.");
    EXPECT_EQ(hub->watchedProcesses(), QList<int>({pid}));
    EXPECT_EQ(hub->watchedPaths(), paths);

    QSignalSpy changed(hub.get(), &HerdrClient::changed);
    clock.advance(5012ms);
    EXPECT_EQ(changed.count(), 0) << "the same failure again publishes nothing";

    scan.failure.reset();
    clock.advance(5012ms);
    EXPECT_EQ(hub->externalAgents(), scan.rows);
    EXPECT_EQ(hub->discoveryError(), std::nullopt);
}

TEST_F(Discovery, LiveCodexListingEveryThreeSecondsFailureAndRecovery)
{
    codex.rows = {live(U1)};
    hub->restoreConnection();
    EXPECT_EQ(hub->codexAgents(), codex.rows);
    EXPECT_EQ(*watched, QList<QSet<QString>>({{U1}}));

    QSignalSpy changed(hub.get(), &HerdrClient::changed);
    clock.advance(3s);
    EXPECT_EQ(codex.calls, 2);
    EXPECT_EQ(changed.count(), 0);

    codex.failure = "Connection refused.";
    clock.advance(3s);
    EXPECT_TRUE(hub->codexAgents().isEmpty());
    EXPECT_EQ(watched->last(), QSet<QString>());
    EXPECT_EQ(hub->codexConnectionError(), "Codex live connection unavailable: Connection refused.");

    codex.failure.reset();
    clock.advance(3s);
    EXPECT_EQ(hub->codexAgents(), codex.rows);
    EXPECT_EQ(watched->last(), QSet<QString>({U1}));
    EXPECT_EQ(hub->codexConnectionError(), std::nullopt);
}

TEST_F(Discovery, TheSelectionFollowsTheLists)
{
    // An outside Codex terminal whose conversation goes live: the selection moves to the live row.
    const HerdrAgent terminal = outside(QCoreApplication::applicationPid(), "codex");
    scan.rows = {terminal};
    hub->restoreConnection();
    hub->select(terminal, false);
    ASSERT_EQ(hub->selectedID(), terminal.id());

    codex.rows = {live(U1)};
    clock.advance(3s);
    EXPECT_EQ(hub->selectedID(), live(U1).id());
    EXPECT_TRUE(hub->seenAt().contains(live(U1).id()));

    // The selected agent vanishes from every list: the selection and its views are cleared.
    codex.rows = {};
    clock.advance(3s);
    EXPECT_EQ(hub->selectedID(), std::nullopt);
    EXPECT_TRUE(hub->transcript().isEmpty());
    EXPECT_EQ(hub->output(), "");
    EXPECT_EQ(hub->visibleOutput(), "");
}

TEST_F(Discovery, UsageWindowsArePublishedFromTheInventory)
{
    ProviderUsage codexRow{"codex", "Codex", "Plus", {UsageWindow{"Weekly", 60, std::nullopt, 10080}}, std::nullopt};
    HerdrClient::Services services;
    int reads = 0;
    services.codexUsage = [&]() -> QCoro::Task<std::optional<ProviderUsage>> {
        ++reads;
        co_return std::optional<ProviderUsage>(codexRow);
    };
    services.scanExternal = scan.listing();
    HerdrClient usageHub(std::move(services));
    QSignalSpy usage(&usageHub, &HerdrClient::providerUsageChanged);

    usageHub.restoreConnection();
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(usageHub.providerUsage().isEmpty()) << "nothing in use or installed";
    EXPECT_EQ(usage.count(), 0);

    // Codex comes into use: the next pass, 30 seconds later, shows its row.
    scan.rows = {outside(QCoreApplication::applicationPid(), "codex")};
    clock.advance(5012ms);
    clock.advance(25s);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(usageHub.providerUsage(), QList<ProviderUsage>({codexRow}));
    EXPECT_EQ(usage.count(), 1);
}

// An outside Codex terminal whose live conversation the user chose in its picker: once a listing shows the
// app server no longer has that conversation loaded (it restarted, and the TUI runs another now), the
// conversation is gone from the terminal, so the window can say where a reply would go.
TEST_F(Discovery, ATerminalsChosenConversationIsGoneOnceAListingLacksIt)
{
    const HerdrAgent chosen = outside(5, "codex");
    SkelbrunePreferences::shared().setValue(*HerdrClient::manualLinkKey(chosen), U1);
    const HerdrAgent ownFile = outside(6, "codex", "/home/u/.codex/sessions/rollout-2026-12-14T09-00-00-" + U1 + ".jsonl");
    const HerdrAgent unlinked = outside(7, "codex");
    const HerdrAgent loaded = live(U1);
    const HerdrAgent other = live(U2);
    EXPECT_FALSE(hub->chosenConversationGone(chosen));  // nothing is known before a listing
    const struct {
        const char* name;
        QList<HerdrAgent> rows;
        std::optional<QString> failure;
        bool gone;  // of the terminal with a chosen conversation
    } cases[] = {
        {"its conversation loaded", {other, loaded}, std::nullopt, false},
        {"the server restarted without it", {other}, std::nullopt, true},
        {"the server is unavailable", {}, "The local Codex server is unavailable.", true},
        {"loaded again", {loaded}, std::nullopt, false},
    };
    int listing = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        codex.rows = c.rows;
        codex.failure = c.failure;
        if (listing++ == 0) {
            hub->restoreConnection();
        } else {
            clock.advance(3s);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return codex.calls == listing && hub->codexAgents() == c.rows
                                             && hub->codexConnectionError().has_value() == c.failure.has_value(); },
                                    20000));
        EXPECT_EQ(hub->chosenConversationGone(chosen), c.gone);
        // Only a chosen live conversation can be gone: a terminal's own file, an unlinked terminal, the
        // conversation's own row.
        for (const HerdrAgent& agent : {ownFile, unlinked, loaded}) {
            EXPECT_FALSE(hub->chosenConversationGone(agent)) << agent.id().toStdString();
        }
    }
}
