#include "bridges/CodexLive.h"
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestController.h"
#include "bridges/CodexRequestWorker.h"
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"
#include "platform/UserNotificationCenter.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/AgentAlerts.h"

#include "support/AgentRows.h"
#include "support/AwaitTask.h"
#include "support/LocalHttpServer.h"
#include "support/RealCodex.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TmuxServer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

// Against the real Codex app server, run offline with a local stand-in for its model service.

namespace {

constexpr int realServerWaitMs = 60000;

class CodexRealServer : public testing::Test {
protected:
    void SetUp() override
    {
        const auto found = RealCodex::program();
        if (!found) {
            GTEST_SKIP() << RealCodex::missing().toStdString();
        }
        program = *found;
        model.setHandler(RealCodex::greeting);
        server = std::make_unique<RealCodex::AppServer>(program, model.url());
        ASSERT_TRUE(server->isReady()) << server->errorOutput().toStdString();
    }

    QString program;
    LocalHttpServer model;
    std::unique_ptr<RealCodex::AppServer> server;
};

TEST_F(CodexRealServer, ALoadedConversationIsListedReadAndShownByTheHub)
{
    const QString id = RealCodex::startConversation();
    ASSERT_TRUE(CodexLocalServer::isConversationID(id)) << id.toStdString();

    HerdrClient hub;
    hub.restoreConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.codexAgents().isEmpty(); }, realServerWaitMs))
        << hub.codexConnectionError().value_or("").toStdString();
    ASSERT_EQ(hub.codexAgents().size(), 1);
    const HerdrAgent row = hub.codexAgents().first();
    EXPECT_EQ(row.paneID, id);
    EXPECT_EQ(row.session, "codex-live");
    EXPECT_EQ(row.provider, "codex");
    EXPECT_EQ(row.transcriptReference, id);
    EXPECT_EQ(row.transcriptKind, "id");
    EXPECT_TRUE(row.context == TestEnvironment::home() || row.context == QDir(TestEnvironment::home()).canonicalPath())
        << row.context.toStdString();
    EXPECT_TRUE(QStringList({"idle", "working", "blocked"}).contains(row.state)) << row.state.toStdString();

    hub.select(row, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& transcript = hub.transcript();
            return std::any_of(transcript.cbegin(), transcript.cend(), [](const AgentTranscriptMessage& message) {
                return message.role == "assistant" && message.text == "Hello from the mock model.";
            });
        },
        realServerWaitMs))
        << hub.transcriptNotice().value_or("").toStdString() << "\n"
        << server->errorOutput().toStdString();
    const AgentTranscriptMessage first = hub.transcript().first();
    EXPECT_EQ(first.role, "user");
    EXPECT_EQ(first.text, "Say hello");
    EXPECT_TRUE(first.timestamp.has_value());
}

TEST_F(CodexRealServer, QueueingRunsTheRealProgram)
{
    const QString id = RealCodex::startConversation();
    ASSERT_FALSE(id.isEmpty());
    // The conversation takes input once its turn is over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto rows = AwaitTask::result(CodexLive::list({}));
            return rows && rows->ok() && !rows->value().isEmpty() && rows->value().first().state == "idle";
        },
        realServerWaitMs));

    const QString bin = TestEnvironment::path("bin");
    QDir().mkpath(bin);
    QFile::link(program, bin + "/codex");
    ScopedEnvironment environment;
    environment.set("PATH", bin + ":/usr/bin:/bin");
    // Messages the program's own parser would read as options are queued as messages too.
    for (const char* message : {"Then say goodbye", "- fix the tests first", "--help", "-"}) {
        SCOPED_TRACE(message);
        const auto queued = AwaitTask::result(CodexLive::queue(id, QString::fromUtf8(message), {}));
        ASSERT_TRUE(queued);
        EXPECT_TRUE(queued->ok()) << queued->error().toStdString();
    }
}

TEST_F(CodexRealServer, OurApprovalLetsTheCommandRunAndOurRefusalStopsIt)
{
    // This server offers no "decline" for an escalated command: its refusal is "cancel".
    for (const char* answerText : {"Allow once", "Cancel action"}) {
        const QString answer = QString::fromUtf8(answerText);
        const bool approving = answer == "Allow once";
        SCOPED_TRACE(answerText);
        const QString marker = TestEnvironment::path(approving ? "approved.txt" : "refused.txt");
        model.setHandler([marker](const LocalHttpServer::Request& request) {
            return RealCodex::escalating(request, "touch " + marker);
        });
        const int modelCallsBefore = static_cast<int>(model.requests().size());

        // A conversation can be joined once its first turn has been recorded; the command comes in the second.
        const QString id = RealCodex::startConversation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.requests().size() >= modelCallsBefore + 1; }, realServerWaitMs));
        CodexRequestController controller;
        controller.start(CodexLocalServer::socketPath());
        controller.watch({{id, {}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connectedThreads().contains(id); }, realServerWaitMs))
            << controller.error().value_or("").toStdString();
        ASSERT_TRUE(RealCodex::startTurn(id, "Run the command"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.requests().isEmpty(); }, realServerWaitMs))
            << server->errorOutput().toStdString();
        const CodexRequest request = controller.requests().first();
        EXPECT_EQ(request.threadID, id);
        EXPECT_EQ(request.method, "item/commandExecution/requestApproval");
        EXPECT_EQ(request.title(), "Allow this command?");
        const auto choices = request.choices();
        const auto chosen = std::find_if(choices.cbegin(), choices.cend(), [&](const auto& choice) { return choice.title == answer; });
        QStringList titles;
        for (const auto& choice : choices) {
            titles << choice.title;
        }
        ASSERT_NE(chosen, choices.cend()) << titles.join(", ").toStdString() << "\n" << request.payload.toStdString();
        controller.answer(request, chosen->result);
        EXPECT_TRUE(controller.sent().contains(request.id()));

        // The request is resolved and the turn ends: with the command's output sent back to the model, or
        // interrupted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.requests().isEmpty(); }, realServerWaitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto rows = AwaitTask::result(CodexLive::list({}));
                return rows && rows->ok()
                    && std::any_of(rows->value().cbegin(), rows->value().cend(),
                                   [&](const HerdrAgent& row) { return row.paneID == id && row.state == "idle"; });
            },
            realServerWaitMs));
        EXPECT_TRUE(controller.replyErrors().isEmpty());
        EXPECT_EQ(QFile::exists(marker), approving);
        const auto calls = model.requests().mid(modelCallsBefore);
        const bool toolOutputSent = std::any_of(calls.cbegin(), calls.cend(),
                                                [](const auto& call) { return call.body.contains("function_call_output"); });
        EXPECT_EQ(toolOutputSent, approving);
        controller.stop();
    }
}

} // namespace

// The Codex TUI on the app server starts its conversation before the first message, when the server
// refuses to let anyone join it. An approval asked for with that first message still reaches us: the
// listing shows the conversation changed and the join is tried again at once (a refused join's slower
// retry is set longer than the test here, so only that can bring it). Answered in the TUI, it is over
// for us too.
TEST_F(CodexRealServer, TheFirstApprovalOfANewTuiConversationReachesUs)
{
    const auto tmuxProgram = CommandLineTools::find("tmux");
    if (!tmuxProgram) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    const QString marker = TestEnvironment::path("approved.txt");
    model.setHandler([marker](const LocalHttpServer::Request& request) {
        return RealCodex::escalating(request, "touch " + marker);
    });
    const QString folder = TestEnvironment::path("project");
    QDir().mkpath(folder);
    TmuxServer tmux(*tmuxProgram);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "40", "-c", folder, program, "--remote",
              "unix://" + CodexLocalServer::socketPath()});

    QList<HerdrAgent> rows;
    const auto relist = [&] {
        const auto listed = CodexLive::listNow();
        rows = listed ? *listed : QList<HerdrAgent>();
        return rows.size() == 1;
    };
    ASSERT_TRUE(QTest::qWaitFor(relist, realServerWaitMs)) << tmux.screen("0").toStdString();
    EXPECT_EQ(rows.first().state, "idle");

    std::mutex lock;
    QList<CodexRequest> received;
    QList<QByteArray> resolved;
    CodexRequestWorker worker(CodexLocalServer::socketPath(), [&](const CodexRequestEvent& event) {
        const std::lock_guard guard(lock);
        if (const auto* request = std::get_if<CodexRequestEvents::Received>(&event)) {
            received.append(request->request);
        } else if (const auto* over = std::get_if<CodexRequestEvents::Resolved>(&event)) {
            resolved.append(over->wireID);
        }
    }, {std::chrono::hours(1), std::chrono::hours(1)});
    worker.watch(CodexLive::watched(rows));
    worker.start();

    // Typed as the app types a reply into the TUI's pane.
    ExternalTerminalInput::install({});
    const int tui = tmux.run({"display-message", "-p", "-t", "0", "#{pane_pid}"}).trimmed().toInt();
    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    const auto outside = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(outside && outside->ok());
    const auto tuiRow = std::find_if(outside->value().cbegin(), outside->value().cend(), [&](const HerdrAgent& agent) {
        return agent.externalProcess && agent.externalProcess->pid == tui;
    });
    ASSERT_NE(tuiRow, outside->value().cend());
    const auto typed = AwaitTask::result(ExternalTerminalInput::perform(ExternalTerminalInput::Action::typing("Run the command"), *tuiRow));
    ASSERT_TRUE(typed && typed->ok()) << (typed && !typed->ok() ? typed->error().toStdString() : tmux.screen("0").toStdString());
    // As the hub does every few seconds: list, and tell the worker what the listing says.
    const auto arrived = [&] {
        const std::lock_guard guard(lock);
        return !received.isEmpty();
    };
    for (int pass = 0; pass < realServerWaitMs / 500 && !arrived(); ++pass) {
        if (relist()) {
            worker.watch(CodexLive::watched(rows));
        }
        (void)QTest::qWaitFor(arrived, 500);
    }
    ASSERT_TRUE(arrived()) << tmux.screen("0").toStdString();
    CodexRequest request;
    {
        const std::lock_guard guard(lock);
        request = received.first();
    }
    EXPECT_EQ(request.threadID, rows.first().paneID);
    EXPECT_EQ(request.title(), "Allow this command?");

    // Answered in the TUI instead: the request is over for us too, so its card goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.screen("0").contains("Would you like to run"); }, realServerWaitMs));
    tmux.run({"send-keys", "-t", "0", "y"});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard guard(lock);
            return resolved.contains(request.wireID);
        },
        realServerWaitMs))
        << tmux.screen("0").toStdString();
    worker.stop();
}

// The Codex TUI asks for an approval while another conversation of its folder is loaded in the server
// (the one it had before "/new", or another program's), so its row cannot simply be the server's only
// conversation. The listing that shows the request lights the terminal's row, counted once, and opening
// the row opens the asking conversation.
TEST_F(CodexRealServer, TheTuisApprovalLightsItsRowBesideAnotherConversationOfItsFolder)
{
    const auto tmuxProgram = CommandLineTools::find("tmux");
    if (!tmuxProgram) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    model.setHandler([marker = TestEnvironment::path("approved.txt")](const LocalHttpServer::Request& request) {
        return RealCodex::escalating(request, "touch " + marker);
    });
    const QString other = RealCodex::startConversation();
    ASSERT_FALSE(other.isEmpty());
    TmuxServer tmux(*tmuxProgram);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "40", "-c", TestEnvironment::home(), program, "--remote",
              "unix://" + CodexLocalServer::socketPath()});
    const int pid = tmux.run({"display-message", "-p", "-t", "0", "#{pane_pid}"}).trimmed().toInt();
    ASSERT_GT(pid, 0);

    HerdrClient hub;
    const auto terminalRow = [&]() -> std::optional<HerdrAgent> {
        for (const HerdrAgent& row : hub.inventory().all) {
            if (row.externalProcess && row.externalProcess->pid == pid) {
                return row;
            }
        }
        return std::nullopt;
    };
    const auto asking = [&]() -> std::optional<HerdrAgent> {
        for (const HerdrAgent& row : hub.codexAgents()) {
            if (row.paneID != other && row.state == "blocked") {
                return row;
            }
        }
        return std::nullopt;
    };
    // What the listing that first shows the request shows beside it.
    std::optional<HerdrAgent> request;
    std::optional<HerdrAgent> shown;
    std::optional<AgentLight> light;
    QStringList needYou;
    QObject::connect(&hub, &HerdrClient::codexAgentsChanged, &hub, [&] {
        if (request || !(request = asking())) {
            return;
        }
        shown = terminalRow();
        light = shown ? std::optional(hub.light(*shown)) : std::nullopt;
        for (const HerdrAgent& row : hub.inventory().primary) {
            if (hub.light(row) == AgentLight::needsYou && ((shown && row.id() == shown->id()) || row.isCodexLive())) {
                needYou << row.id();
            }
        }
    });
    hub.restoreConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminalRow() && hub.codexAgents().size() == 2; }, realServerWaitMs))
        << tmux.screen("0").toStdString() << hub.codexConnectionError().value_or("").toStdString();
    ASSERT_NE(hub.light(*terminalRow()), AgentLight::needsYou);

    const auto unsent = [&] {
        const QStringList lines = tmux.screen("0").split('\n');
        const auto composer = std::find_if(lines.crbegin(), lines.crend(),
                                           [](const QString& line) { return line.trimmed().startsWith("›"); });
        return composer != lines.crend() && composer->trimmed() == "› Run the command";
    };
    tmux.run({"send-keys", "-t", "0", "-l", "--", "Run the command"});
    ASSERT_TRUE(QTest::qWaitFor(unsent, realServerWaitMs)) << tmux.screen("0").toStdString();
    // The TUI takes a burst of keys for a paste: Return is pressed again while the message stays unsent.
    for (int pass = 0; pass < realServerWaitMs / 500 && !request; ++pass) {
        if (unsent()) {
            tmux.run({"send-keys", "-t", "0", "Enter"});
        }
        (void)QTest::qWaitFor([&] { return request.has_value(); }, 500);
    }
    ASSERT_TRUE(request) << tmux.screen("0").toStdString();
    ASSERT_TRUE(shown);
    EXPECT_EQ(light, AgentLight::needsYou) << shown->state.toStdString();
    EXPECT_EQ(needYou, QStringList{shown->id()});
    EXPECT_EQ(hub.openingAgent(*shown).id(), request->id());
}

namespace {

class PostedNotifications final : public platform::UserNotificationCenter {
public:
    void add(const platform::UserNotification& notification) override { posted.append(notification); }
    void requestAuthorization() override {}
    QList<platform::UserNotification> posted;
};

// Types `text` into the TUI of `pane` and submits it: Return is pressed again while the composer still
// holds the text, as the TUI takes a burst of keys for a paste.
bool submit(const TmuxServer& tmux, const QString& pane, const QString& text)
{
    // The composer is the lowest line that starts with "›"; the conversation above keeps what was sent.
    const auto holds = [&] {
        const QStringList lines = tmux.screen(pane).split('\n');
        const auto composer = std::find_if(lines.crbegin(), lines.crend(),
                                           [](const QString& line) { return line.trimmed().startsWith("›"); });
        return composer != lines.crend() && composer->trimmed() == "› " + text;
    };
    tmux.run({"send-keys", "-t", pane, "-l", "--", text});
    if (!QTest::qWaitFor(holds, realServerWaitMs)) {
        return false;
    }
    for (int pass = 0; pass < realServerWaitMs / 500 && holds(); ++pass) {
        tmux.run({"send-keys", "-t", pane, "Enter"});
        (void)QTest::qWaitFor([&] { return !holds(); }, 500);
    }
    return !holds();
}

} // namespace

// A conversation of a TUI on the app server that asks for an approval lights one row by the listing that
// shows it asking, counts once in the header and raises one notification, and its card opens from that
// row: the TUI's own row when it alone can be running the conversation, else a row of the conversation's
// own (its TUI's row is linked to the conversation it showed before "/new", or a second TUI of the folder
// may be running it).
TEST_F(CodexRealServer, AConversationThatAsksLightsOneRowByTheNextListing)
{
    const auto tmuxProgram = CommandLineTools::find("tmux");
    if (!tmuxProgram) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    model.setHandler([marker = TestEnvironment::path("approved.txt")](const LocalHttpServer::Request& request) {
        return RealCodex::escalating(request, "touch " + marker);
    });
    // Sounds have no player here; notifications are counted.
    SkelbrunePreferences::shared().setValue(PreferenceKeys::soundNeedsYou.key, false);
    SkelbrunePreferences::shared().setValue(PreferenceKeys::soundFinished.key, false);
    const struct {
        const char* name;
        int tuis;
        bool linkThenNew;  // the first TUI's row is linked to its conversation, then "/new" starts another
        bool terminalListed;  // the first TUI keeps a row of its own (unlit), beside the lit one
    } cases[] = {
        {"unlinked", 1, false, false},
        {"linked to the conversation before /new", 1, true, false},
        {"a second TUI in the folder", 2, false, true},
    };
    int folderNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestEnvironment::path(QString("project-%1").arg(++folderNumber));
        QDir().mkpath(folder);
        TmuxServer tmux(*tmuxProgram);
        tmux.socket = TestEnvironment::path(QString("tmux-%1.sock").arg(folderNumber));  // never the last case's, ending
        QList<int> pids;
        for (int tui = 0; tui < c.tuis; ++tui) {
            const QStringList command{program, "--remote", "unix://" + CodexLocalServer::socketPath()};
            tmux.run(QStringList{tui == 0 ? "new-session" : "new-window", "-d"} + (tui == 0 ? QStringList{"-x", "120", "-y", "40"} : QStringList{})
                     + QStringList{"-c", folder} + command);
            pids.append(tmux.run({"display-message", "-p", "-t", QString(":%1").arg(tui), "#{pane_pid}"}).trimmed().toInt());
        }
        const QString first = ":0";

        HerdrClient hub;
        const auto inFolder = [&] {
            QList<HerdrAgent> rows;
            for (const HerdrAgent& row : hub.codexAgents()) {
                if (QDir(row.context).canonicalPath() == QDir(folder).canonicalPath()) {
                    rows.append(row);
                }
            }
            return rows;
        };
        const auto terminalRow = [&](int pid) -> std::optional<HerdrAgent> {
            for (const HerdrAgent& row : hub.externalAgents()) {
                if (row.externalProcess && (row.externalProcess->pid == pid || row.externalProcess->parent == pid)) {
                    return row;
                }
            }
            return std::nullopt;
        };
        // Ours: the TUIs' rows (as the inventory merges them) and the live rows of the folder.
        const auto ours = [&](const HerdrAgent& row) {
            const bool conversation = row.isCodexLive() && QDir(row.context).canonicalPath() == QDir(folder).canonicalPath();
            return conversation || std::any_of(pids.cbegin(), pids.cend(), [&](int pid) {
                       return row.externalProcess && (row.externalProcess->pid == pid || row.externalProcess->parent == pid);
                   });
        };
        PostedNotifications center;
        AgentAlerts alerts({&center, nullptr, [](const HerdrAgent& agent) { return agent.title; }, [](const QString&) {}});
        const auto entries = [&] {
            QList<AgentAlerts::Entry> list;
            for (const HerdrAgent& row : hub.inventory().primary) {
                if (ours(row)) {
                    list.append({row, hub.light(row)});
                }
            }
            return list;
        };
        hub.restoreConnection();
        const auto ready = [&] {
            return std::all_of(pids.cbegin(), pids.cend(), [&](int pid) { return terminalRow(pid).has_value(); })
                && inFolder().size() == c.tuis;
        };
        ASSERT_TRUE(QTest::qWaitFor(ready, realServerWaitMs))
            << tmux.screen(first).toStdString() << tmux.run({"list-panes", "-a", "-F", "#{pane_id} #{pane_pid}"}).toStdString()
            << " terminals " << AgentRows::ids(hub.externalAgents()).join(", ").toStdString() << " conversations "
            << inFolder().size();
        if (c.linkThenNew) {
            hub.chooseCodexConversation(*terminalRow(pids.first()), inFolder().first());
            ASSERT_TRUE(submit(tmux, first, "/new")) << tmux.screen(first).toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return inFolder().size() == 2; }, realServerWaitMs))
                << tmux.screen(first).toStdString();
        }
        alerts.update(entries());
        for (const AgentAlerts::Entry& entry : alerts.lastUpdate()) {
            ASSERT_NE(entry.light, AgentLight::needsYou) << entry.agent.id().toStdString();
        }

        // What the listing that first shows the request shows beside it.
        std::optional<HerdrAgent> asking;
        QList<HerdrAgent> lit;
        QObject::connect(&hub, &HerdrClient::codexAgentsChanged, &hub, [&] {
            for (const HerdrAgent& row : inFolder()) {
                if (!asking && row.state == "blocked") {
                    asking = row;
                    alerts.update(entries());
                    for (const AgentAlerts::Entry& entry : alerts.lastUpdate()) {
                        if (entry.light == AgentLight::needsYou) {
                            lit.append(entry.agent);
                        }
                    }
                }
            }
        });
        ASSERT_TRUE(submit(tmux, first, "Run the command")) << tmux.screen(first).toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return asking.has_value(); }, realServerWaitMs)) << tmux.screen(first).toStdString();

        ASSERT_EQ(lit.size(), 1) << "needs you: " << AgentRows::ids(lit).join(", ").toStdString();
        const HerdrAgent row = lit.first();
        EXPECT_EQ(hub.openingAgent(row).id(), asking->id());
        const bool terminalListed = std::any_of(hub.inventory().primary.cbegin(), hub.inventory().primary.cend(),
            [&](const HerdrAgent& listed) { return listed.id() == terminalRow(pids.first())->id(); });
        EXPECT_EQ(terminalListed, c.terminalListed);
        QList<platform::UserNotification> needYou = center.posted;
        needYou.removeIf([](const platform::UserNotification& posted) { return !posted.title.endsWith(" needs you"); });
        ASSERT_EQ(needYou.size(), 1);
        EXPECT_EQ(needYou.first().userInfo.value("agent").toString(), row.id());
        // The card the opened row shows.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto requests = hub.codexRequests().requests();
                return std::any_of(requests.cbegin(), requests.cend(),
                                   [&](const CodexRequest& request) { return request.threadID == asking->paneID; });
            },
            realServerWaitMs));
    }
}

// A message queued into a live conversation whose approval was answered "Cancel action" waits: the server
// holds its queue after the interrupted turn. The hub says so by the next listing, starts nothing unasked,
// and "Start now" runs it. Queued into a conversation that finished its turn, it runs at once, never held.
// Either way the line that said it was queued goes once it has run.
TEST_F(CodexRealServer, AMessageQueuedAfterCancelActionWaitsUntilStartNow)
{
    const QString bin = TestEnvironment::path("bin");
    QDir().mkpath(bin);
    QFile::link(program, bin + "/codex");
    ScopedEnvironment environment;
    environment.set("PATH", bin + ":/usr/bin:/bin");
    const QString marker = TestEnvironment::path("approved.txt");
    model.setHandler([marker](const LocalHttpServer::Request& request) {
        return request.body.contains("Then say hello") ? RealCodex::greeting(request)
                                                       : RealCodex::escalating(request, "touch " + marker);
    });
    const auto modelSaw = [&](const char* text) {
        const auto calls = model.requests();
        return std::any_of(calls.cbegin(), calls.cend(), [&](const auto& call) { return call.body.contains(text); });
    };

    // Its listings counted: a pass starts once the last one's look at the queues has ended.
    int listings = 0;
    HerdrClient::Services services;
    services.listCodexLive = [&listings] {
        ++listings;
        return CodexLive::list({});
    };
    HerdrClient hub(std::move(services));
    bool everHeld = false;
    QObject::connect(&hub, &HerdrClient::changed, &hub, [&] { everHeld = everHeld || !hub.heldQueues().isEmpty(); });
    hub.restoreConnection();
    for (const bool cancelFirst : {true, false}) {
        SCOPED_TRACE(cancelFirst ? "after Cancel action" : "after a finished turn");
        everHeld = false;
        const QString id = RealCodex::startConversation();
        ASSERT_FALSE(id.isEmpty());
        const auto row = [&]() -> std::optional<HerdrAgent> {
            for (const HerdrAgent& live : hub.codexAgents()) {
                if (live.paneID == id) {
                    return live;
                }
            }
            return std::nullopt;
        };
        const auto idle = [&] { return row() && row()->state == "idle" && hub.codexRequests().connectedThreads().contains(id); };
        ASSERT_TRUE(QTest::qWaitFor(idle, realServerWaitMs)) << hub.codexConnectionError().value_or("").toStdString();
        if (cancelFirst) {
            ASSERT_TRUE(RealCodex::startTurn(id, "Run the command"));
            const auto asked = [&] {
                const auto requests = hub.codexRequests().requests();
                return std::any_of(requests.cbegin(), requests.cend(), [&](const CodexRequest& r) { return r.threadID == id; });
            };
            ASSERT_TRUE(QTest::qWaitFor(asked, realServerWaitMs)) << server->errorOutput().toStdString();
            const CodexRequest request = hub.codexRequests().requests().first();
            const auto choices = request.choices();
            const auto cancel = std::find_if(choices.cbegin(), choices.cend(),
                                             [](const CodexRequest::Choice& choice) { return choice.title == "Cancel action"; });
            ASSERT_NE(cancel, choices.cend());
            hub.codexRequests().answer(request, cancel->result);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !asked() && idle(); }, realServerWaitMs));
        }

        hub.select(*row(), false);
        hub.draftStore()->setDraft(row()->id(), "Then say hello");
        hub.sendPrompt();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.sendingIDs().contains(row()->id()); }, realServerWaitMs));
        EXPECT_EQ(hub.sendStatus().value(row()->id()), "Queued in the existing Codex session.");
        if (cancelFirst) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return hub.heldQueues().contains(id); }, realServerWaitMs));
            EXPECT_FALSE(modelSaw("Then say hello"));  // nothing started unasked
            hub.startHeldQueue(*row());
            EXPECT_TRUE(QTest::qWaitFor([&] { return modelSaw("Then say hello"); }, realServerWaitMs));
            EXPECT_TRUE(QTest::qWaitFor([&] { return hub.heldQueues().isEmpty(); }, realServerWaitMs));
            EXPECT_TRUE(QTest::qWaitFor([&] { return hub.sendStatus().value(row()->id()).isEmpty(); }, realServerWaitMs));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return modelSaw("Then say hello") && idle(); }, realServerWaitMs));
            // The listings after the turn find it idle and its queue empty.
            const int after = listings;
            ASSERT_TRUE(QTest::qWaitFor([&] { return listings >= after + 2; }, realServerWaitMs));
            EXPECT_FALSE(everHeld);
            EXPECT_EQ(hub.sendStatus().value(row()->id()), "");
        }
    }
}
