/*
 * Builds a HerdrOutputView over a HerdrClient whose inputs are scripted. Canned Herdr replies
 * supply one pane and its text, a fake reader supplies the transcript, and a listening
 * ClaudePermissionServer takes the hook lines made by the request helpers. Constructing
 * WaitingAgent runs the whole sequence: script the replies, start the server, connect the hub,
 * select the agent, then show and settle the view. After that, ask() adds a request and waits for
 * the hub to hold it, and settleLayout() must follow a change made to the window before its
 * geometry is read.
 */
#pragma once

#include "BusyWindow.h"
#include "EventTurn.h"
#include "bridges/ClaudePermissionServer.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "support/BridgeStubs.h"
#include "support/FakeConversationReader.h"
#include "support/HerdrTestKit.h"
#include "support/ManualClock.h"
#include "support/PermissionHookRun.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTest>

#include <memory>
#include <optional>

// A Claude Code agent in a Herdr pane that waits for the user: Herdr lists it "blocked" with its
// conversation, the pane shows Claude Code's own prompt, and its requests arrive through the real hook
// client, as every permission prompt of Claude Code in Herdr does. The conversation window shows it at
// the height the test gives it.
namespace WaitingAgentKit {

using namespace HerdrTestKit;

// Shared by the pane's agent_session and the session_id of the hook lines, so a request names the
// same session as the listed agent. Change it in one place only and the two no longer agree.
inline const QString claudeSession = QStringLiteral("0d1f5a3c-7b2e-4e9a-8c61-5f0a2b9d4e17");

// Claude Code's permission prompt as the pane shows it.
inline const QString promptScreen = QStringLiteral(
    "╭──────────────────────────────────────────────────────────╮\n"
    "│ Bash command                                             │\n"
    "│                                                          │\n"
    "│   cmake --build build --parallel 8 && ctest --test-dir   │\n"
    "│   build --output-on-failure                              │\n"
    "│   Rebuild and run the tests                              │\n"
    "│                                                          │\n"
    "│ Do you want to proceed?                                  │\n"
    "│ ❯ 1. Yes                                                 │\n"
    "│   2. Yes, and don't ask again for cmake commands         │\n"
    "│   3. No, and tell Claude what to do differently (esc)    │\n"
    "╰──────────────────────────────────────────────────────────╯");

// A command of four lines, as Claude Code sends a long one.
inline const QString bashCommand = QStringLiteral(
    "cmake --build build --parallel 8 \\\n  && ctest --test-dir build --output-on-failure \\\n"
    "  && ./scripts/lint --fix \\\n  && git status --short");

inline QByteArray hookLine(const QString& tool, const QJsonObject& input, const QJsonArray& suggestions = {})
{
    QJsonObject line{{"session_id", claudeSession}, {"hook_event_name", "PermissionRequest"},
                     {"tool_name", tool},           {"tool_input", input},
                     {"permission_suggestions", suggestions}};
    // Compact JSON escapes the line breaks inside strings, so even the four-line bashCommand stays
    // on one line and the final newline is the only raw one.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

inline QByteArray bashRequest()
{
    // One suggested rule, allowing Bash commands under "cmake:*", the counterpart of the second
    // option in promptScreen.
    const QJsonArray suggestions{QJsonObject{
        {"type", "addRules"},
        {"behavior", "allow"},
        {"destination", "localSettings"},
        {"rules", QJsonArray{QJsonObject{{"toolName", "Bash"}, {"ruleContent", "cmake:*"}}}}}};
    return hookLine("Bash", {{"command", bashCommand}, {"description", "Rebuild and run the tests"}}, suggestions);
}

// One question with a header and four described options.
inline QByteArray questionRequest()
{
    const auto option = [](const char* label, const char* description) {
        return QJsonObject{{"label", label}, {"description", description}};
    };
    // Tests press Down three times and expect the highlight at rows 1, 2 and 3, so they need at
    // least four options here.
    const QJsonArray options{
        option("Postgres", "A server database; the tests start one in a container."),
        option("SQLite", "One file beside the app, one writer at a time."),
        option("MySQL", "A server database, as the old deployment used."),
        option("Keep the JSON files", "Change nothing until the schema settles."),
    };
    const QJsonObject question{{"question", "Which database should the records move to before the import job is "
                                            "rewritten?"},
                               {"header", "Database"},
                               {"multiSelect", false},
                               {"options", options}};
    return hookLine("AskUserQuestion", {{"questions", QJsonArray{question}}});
}

// Takes ownership of the permission server. The external scan and the Codex list both come back
// empty, which leaves the scripted pane as the agent the hub finds.
inline HerdrClient::Services waitingServices(std::unique_ptr<ClaudePermissionServerInterface> permissions)
{
    HerdrClient::Services services;
    services.scanExternal = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
    services.listCodexLive = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
    services.codexRequests = std::make_unique<StubCodexRequests>();
    services.claudePermissions = std::move(permissions);
    return services;
}

// The constructor checks with EXPECT, so a failed step is recorded and the rest still runs; a test
// may then go on with a half-ready window.
struct WaitingAgent {
    // `screen` empty: Herdr's read of the pane fails, so the hub knows no screen for it. `conversation`
    // empty: its conversation holds no message yet, so the window reads its terminal instead.
    // `status`: Herdr's word for the agent's state.
    explicit WaitingAgent(int height = 596, const QString& screen = promptScreen,
                          const QList<AgentTranscriptMessage>& conversation = BusyWindowKit::busyTranscript(),
                          const QString& status = QStringLiteral("blocked"))
        : server(new ClaudePermissionServer), hub(waitingServices(std::unique_ptr<ClaudePermissionServerInterface>(server)))
    {
        const QJsonObject pane{{"pane_id", "p1"},
                               {"agent", "claude"},
                               {"agent_status", status},
                               {"terminal_id", "tp1"},
                               {"cwd", "/home/me/projects/skelbrune"},
                               {"agent_session", QJsonObject{{"value", claudeSession}, {"kind", "id"}}}};
        QJsonObject scenario;
        scenario.insert("api schema --json", schema(3));
        // Scenario keys are the command's arguments joined by single spaces, so a key has to match
        // the call word for word.
        scenario.insert(listSessions.join(' '), reply(sessionList({{"default", ""}})));
        scenario.insert("integration status", QJsonObject{{"stdout", "claude: current (1)\n"}});
        scenario.insert("--session default agent list", reply({{"agents", QJsonArray{pane}}}));
        // An empty screen is scripted as a failing command, exit code 1 with an error text, and
        // not as a successful read of nothing.
        const QJsonObject read = screen.isEmpty() ? QJsonObject{{"exit", 1}, {"stderr", "pane p1 not found"}}
                                                  : QJsonObject{{"stdout", screen}};
        scenario.insert(paneRead("default", "p1").join(' '), read);
        // The pane can be read through two commands; both get the same answer, so the screen does
        // not depend on which one is used.
        scenario.insert("--session default agent read p1 --source visible --format text", read);
        // The scenario and the transcript have to be in place before connect(), which starts the
        // calls they answer.
        herdr.fake.setScenario(scenario);
        reader.answerAtOnce(AgentTranscriptSnapshot{conversation, {}});
        server->start();
        EXPECT_TRUE(server->isListening());
        hub.connect();
        EXPECT_TRUE(waitUntil([&] { return hub.connected() && !hub.agents().isEmpty(); }));
        // If the wait above ran out, first() on an empty list would be invalid; agent then stays
        // default-constructed.
        if (!hub.agents().isEmpty()) {
            agent = hub.agents().first();
            hub.select(agent, false);
        }
        // With no screen scripted the output stays empty, so there is no text to wait for.
        if (!screen.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return hub.visibleOutput() == screen; }));
        }
        // Either outcome ends the wait, since an empty conversation never yields a message and can
        // only be reported by a notice.
        EXPECT_TRUE(waitUntil([&] { return !hub.transcript().isEmpty() || hub.transcriptNotice(); }));
        endTurn();
        view = std::make_unique<HerdrOutputView>(hub, [] {}, [](bool) {});
        // The width is fixed at 526, which tests repeat when they resize the view or check a
        // rendered image's size.
        view->resize(526, height);
        view->show();
        settleLayout();
    }
    // The view goes first, while the hub it was built on still exists. The server pointer is still
    // valid for stop(), because the hub that owns it is a member and is destroyed only after this
    // body.
    ~WaitingAgent()
    {
        view.reset();
        server->stop();
        settle();
    }

    // A request from the hook client, once the window shows its card.
    void ask(const QByteArray& line)
    {
        // Kept in the fixture so the hook run outlives this call while its card waits for an
        // answer.
        hooks.push_back(std::make_unique<PermissionHookRun>(line));
        // Waiting for more than the current count lets requests pile up: with one already pending,
        // the wait ends at two.
        const qsizetype before = hub.claudePermissions().requests().size();
        EXPECT_TRUE(waitUntil([&] { return hub.claudePermissions().requests().size() > before; }));
        settleLayout();
    }

    void settleLayout() const
    {
        // Handling one layout event can post another, so a single pass may leave sizes stale. The
        // count is fixed so that a window that keeps asking for layout cannot hang the test here.
        for (int pass = 0; pass < 3; ++pass) {
            endTurn();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    // Not owned here: the hub receives it through its services. It must stay declared before hub,
    // whose initializer wraps this pointer in the unique_ptr.
    ClaudePermissionServer* server;
    HerdrClient hub;
    // The selected agent as it was listed at construction; tests use its id to set a status line
    // or a draft.
    HerdrAgent agent;
    std::vector<std::unique_ptr<PermissionHookRun>> hooks;
    std::unique_ptr<HerdrOutputView> view;
};

} // namespace WaitingAgentKit
