/*
 * Drives the real Codex program through the hub, with a local HTTP server in place of its model.
 * One test stops a turn that is still running, the other submits replies to a TUI in a tmux pane.
 * Each is skipped where a program it needs is not found. The app server must be ready before
 * anything uses its socket, and what the hub says is checked against a second witness: Codex's own
 * list of turns, the requests the model got, or the tmux screen.
 */
#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexDailyAPIBlocking.h"
#include "bridges/CodexLocalServer.h"
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"

#include "support/AgentRows.h"
#include "support/AwaitTask.h"
#include "support/LocalHttpServer.h"
#include "support/RealCodex.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// Stopping a running turn of the real Codex app server, offline: the stand-in model service never
// answers, so the turn is still running when the interrupt is sent.
TEST(AgentActionsRealCodex, StopInterruptsTheRunningTurn)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    constexpr int generousWaitMs = 60000;
    LocalHttpServer model;
    model.setAnswering(false);
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();

    // The thread and its turn are started over a connection of the test's own, so the hub has to
    // find a turn it did not start itself.
    auto opened = CodexLocalServer::Connection::open(CodexLocalServer::socketPath());
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    const auto started = opened.value()->call("thread/start", {{"cwd", TestEnvironment::home()}});
    ASSERT_TRUE(started.ok()) << started.error().toStdString();
    const QString id = started->value("thread").toObject().value("id").toString();
    const auto turn = opened.value()->call(
        "turn/start", {{"threadId", id}, {"input", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Say hello"}}}}});
    ASSERT_TRUE(turn.ok()) << turn.error().toStdString();
    // The first request to the model shows that the turn has got as far as waiting for an answer.
    // A stop sent sooner could find no turn to interrupt.
    ASSERT_TRUE(model.waitForRequests(1, generousWaitMs)) << server.errorOutput().toStdString();

    HerdrClient hub;
    const HerdrAgent live = AgentRows::live(id);
    hub.stop(live);
    // An empty stopping() says that the attempt is over, not that it worked; the status line tells
    // which.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.stopping().isEmpty(); }, generousWaitMs));
    EXPECT_EQ(hub.sendStatus().value(live.id()), "Stopped.") << server.errorOutput().toStdString();

    // Asks Codex itself for the newest turn. A failed call gives its error text, which is not
    // "inProgress" either: the wait below then ends, and the last comparison shows the error.
    const auto newestStatus = [&] {
        const auto turns = CodexDailyAPI::callNow(
            "thread/turns/list", {{"threadId", id}, {"limit", 1}, {"sortDirection", "desc"}, {"itemsView", "summary"}},
            CodexLocalServer::socketPath());
        return turns.ok() ? turns->value("data").toArray().first().toObject().value("status").toString() : turns.error();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return newestStatus() != "inProgress"; }, generousWaitMs));
    EXPECT_EQ(newestStatus(), "interrupted");
}

// A reply typed in the window of the real Codex TUI, which runs in a tmux pane: the TUI submits it (the
// model is asked, and its input line is empty again), and only then does the window say it was sent. The
// same for a command typed through the command list, and for a long message.
TEST(AgentActionsRealCodex, ARepliedMessageIsSubmittedByTheTuiInTmux)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    const auto tmuxProgram = CommandLineTools::find("tmux");
    if (!tmuxProgram) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    constexpr int generousWaitMs = 60000;
    LocalHttpServer model;
    // Here the model answers, as the test waits for its greeting to appear on the screen.
    model.setHandler(RealCodex::greeting);
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();
    const QString folder = TestEnvironment::path("project");
    QDir().mkpath(folder);
    TmuxServer tmux(*tmuxProgram);
    // The session is detached and has no window to take its size from, so the size is given. The
    // TUI joins the app server started above over its Unix socket.
    tmux.run({"new-session", "-d", "-x", "120", "-y", "40", "-c", folder, *program, "--remote",
              "unix://" + CodexLocalServer::socketPath()});
    // The TUI's input line is its last line that starts with "›".
    const auto inputLine = [&] {
        // Searched from the bottom, since a line further up may start with the same mark. With no
        // such line the result is empty, which the wait below takes as a TUI that is not ready
        // yet.
        const QStringList shown = tmux.screen("0").split('\n');
        const auto found = std::find_if(shown.crbegin(), shown.crend(),
                                        [](const QString& line) { return line.trimmed().startsWith("›"); });
        return found != shown.crend() ? found->trimmed() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inputLine().isEmpty(); }, generousWaitMs)) << tmux.screen("0").toStdString();

    // tmux runs a command given as separate arguments without a shell around it, so the pane's
    // process is the one started above, and its number finds the agent among the scanned ones.
    const int tui = tmux.run({"display-message", "-p", "-t", "0", "#{pane_pid}"}).trimmed().toInt();
    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    const auto rows = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(rows && rows->ok());
    // The iterator points into `rows`, which must therefore stay alive and unchanged until the
    // last send.
    const auto row = std::find_if(rows->value().cbegin(), rows->value().cend(), [&](const HerdrAgent& agent) {
        return agent.externalProcess && agent.externalProcess->pid == tui;
    });
    ASSERT_NE(row, rows->value().cend());

    HerdrClient hub;
    const QString id = row->id();
    // The text reaches the hub through the draft store, so the draft is set before the send. A
    // text typed but not submitted would still stand in the input line after its mark, which the
    // last check rules out.
    const auto send = [&](const QString& text) {
        hub.draftStore()->setDraft(id, text);
        hub.sendExternalPrompt(*row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(id); }, generousWaitMs));
        EXPECT_EQ(hub.sendStatus().value(id), "Sent to its tmux pane.") << tmux.screen("0").toStdString();
        EXPECT_EQ(hub.draftStore()->draft(id), "");
        EXPECT_NE(inputLine(), "\u203a " + text) << tmux.screen("0").toStdString();
    };

    send("Say hello there");
    ASSERT_TRUE(model.waitForRequests(1, generousWaitMs)) << tmux.screen("0").toStdString();
    // The waits further down look through `asked` again, so it must go on showing the requests
    // that arrive after this line.
    const QList<LocalHttpServer::Request>& asked = model.requests();
    EXPECT_TRUE(std::any_of(asked.cbegin(), asked.cend(), [](const LocalHttpServer::Request& request) {
        return request.body.contains("Say hello there");
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.screen("0").contains("Hello from the mock model."); }, generousWaitMs))
        << tmux.screen("0").toStdString();

    // A short one that the empty input line's placeholder ("Ask Codex to do anything") holds already.
    send("do");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(asked.cbegin(), asked.cend(), [&](const LocalHttpServer::Request& request) {
                // The quotes make this match a whole JSON string: "do" inside a longer word or
                // sentence does not count.
                return request.body.contains("\"do\"");
            });
        },
        generousWaitMs))
        << tmux.screen("0").toStdString();

    // The TUI's answer to this command is looked for on its screen, not among the model's
    // requests.
    send("/status");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tmux.screen("0").contains("Token usage"); }, generousWaitMs))
        << tmux.screen("0").toStdString();

    // A long one, which the TUI shows folded to a mark.
    QStringList words;
    // Words word0 to word249 with a space between them make 1,889 characters. No two are alike, so
    // a piece lost or moved on the way would fail the match below.
    for (int word = 0; word < 250; ++word) {
        words << QStringLiteral("word%1").arg(word);
    }
    const QString longer = words.join(' ');
    send(longer);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(asked.cbegin(), asked.cend(), [&](const LocalHttpServer::Request& request) {
                // Letters, digits and spaces need no escaping in JSON, so the text stands in the
                // request's body as it was typed.
                return request.body.contains(longer.toUtf8());
            });
        },
        generousWaitMs))
        << tmux.screen("0").toStdString();
}
