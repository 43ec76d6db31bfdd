/*
 * Checks what the hub does when a person sends a draft, types into a terminal, or stops or closes
 * an agent, with fakes in place of Herdr and Codex. Most tests set the fake's answers, act, wait
 * until the hub has let go of the agent, and then compare its status line, the draft and the calls
 * that arrived. An agent has to be selected before a draft is sent, as sendPrompt takes none.
 * Shorter tests call the Codex API and the checks made before a prompt directly.
 */
#include "actions/AgentActions.h"
#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexDailyAPIBlocking.h"
#include "bridges/CodexLocalServer.h"
#include "hub/HerdrClient.h"
#include "local_agents/ExternalTerminalInput.h"
#include "model/HerdrProtocol.h"
#include "preferences/SkelbrunePreferences.h"

#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/FakeCodexServer.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/RecordedEvents.h"
#include "support/ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

namespace {

// The ID holds letters in lower case on purpose: one test sends it in upper case and needs the two
// to differ.
const QString U1 = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const QString sending = "Sending\u2026";
// A result with nothing in it is enough for send-keys and pane close below. A prompt that counts
// as delivered is answered with the type agent_prompted instead.
QJsonObject ok() { return reply({{"result", QJsonObject{}}}); }

// Herdr's list of one pane.
QJsonObject listed(const QString& pane, const QString& provider, const QString& state, const QString& terminal)
{
    // Lets a case choose the state, program and terminal that the hub finds when it looks at the
    // pane again before acting. "tp1" matches the agent that connectAndSelect selects; another
    // terminal ID stands for a pane that has changed hands.
    return reply({{"agents", QJsonArray{QJsonObject{
                                {"pane_id", pane}, {"agent", provider}, {"agent_status", state}, {"terminal_id", terminal}}}}});
}

// The fake looks its answers up by the whole command as one string, for example "--session default
// agent prompt p1 -- hello". The key must match to the last space.
QString line(const QStringList& arguments) { return arguments.join(' '); }

QStringList prefixed(const QStringList& rest) { return QStringList{"--session", "default"} + rest; }

// A request controller that has joined the given conversations and does nothing else.

} // namespace

// The hub connected to the fake Herdr, with pane p1 of session "default" listed and selected.
class HerdrActions : public testing::Test {
protected:
    HerdrClient::Services services()
    {
        HerdrClient::Services services;
        // No outside agents are reported, so the programs running on the test machine cannot
        // change the lists.
        services.scanExternal = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
        services.codexRequests = std::make_unique<StubCodexRequests>(QSet<QString>{});
        services.events = &recorded;
        return services;
    }

    // Connects with `scenario` (which must answer "--session default agent list") and selects p1.
    void connectAndSelect(QJsonObject scenario, const QString& screen = "screen A")
    {
        // These answers replace any the caller gave under the same command. The helper returns
        // void because the ASSERT macros it uses leave it with a plain return.
        scenario.insert("api schema --json", schema(3));
        scenario.insert(line(listSessions), reply(sessionList({{"default", ""}})));
        scenario.insert("integration status", textReply("claude: current (1)\n"));
        // A scenario that answers this read itself keeps its answer. The wait for the visible
        // output compares with `screen`, so the two must then agree.
        if (!scenario.contains(line(paneRead("default", "p1")))) {
            scenario.insert(line(paneRead("default", "p1")), textReply(screen));
        }
        herdr.fake.setScenario(scenario);
        hub.connect();
        ASSERT_TRUE(waitUntil([&] { return hub.connected() && !hub.agents().isEmpty(); }));
        // A copy, so its ID can still be used after the hub has dropped the row.
        agent = hub.agents().first();
        hub.select(agent, false);
        ASSERT_TRUE(waitUntil([&] { return hub.visibleOutput() == screen; }));
        // The connection's integration check runs beside the rest; let it end before calls are counted.
        ASSERT_TRUE(waitUntil([&] { return herdr.callsOf({"integration", "status"}) > 0; }));
        settle();
    }

    // Runs `action` and waits until it no longer holds the agent; the status it left.
    QString finished(const std::function<void()>& action)
    {
        // The action must have marked the agent as sending or stopping by the time it returns, or
        // the wait would end before the work does. An action refused at once marks nothing, and
        // the wait ends straight away, as it should.
        action();
        EXPECT_TRUE(waitUntil([&] { return !hub.sendingIDs().contains(agent.id()) && !hub.stopping().contains(agent.id()); }));
        settle();
        return hub.sendStatus().value(agent.id());
    }

    // Matches the whole argument list, and counts from the start of the test: cases that repeat a
    // command have to compare with the count before them.
    [[nodiscard]] int calls(const QStringList& rest) const { return herdr.callsOf(prefixed(rest)); }

    // Members are built in this order and destroyed in reverse. The hub comes after the recorder
    // and the fake Herdr because services() hands it the recorder's address, and so it is gone
    // before either of them.
    ManualClock clock;
    RecordedEvents recorded;
    HerdrOnPath herdr;
    HerdrClient hub{services()};
    HerdrAgent agent;
};

TEST_F(HerdrActions, APromptIsTypedVerbatimOnceAndAcknowledged)
{
    // The spaces at both ends and the line break would show any trimming or joining on the way.
    const QString draft = "  Fix the build\nthen run the tests ";
    const QStringList prompt{"agent", "prompt", "p1", "--", draft};
    connectAndSelect({{"--session default agent list", reply(agentList({"p1"}))},
                      {line(prefixed(prompt)), reply({{"result", QJsonObject{{"type", "agent_prompted"}}}})}});
    // The status line names the agent by the title the user gave it, which is stored under its ID.
    SkelbrunePreferences::shared().setValue("agentTitle." + agent.id(), "Release work");
    hub.draftStore()->setDraft(agent.id(), draft);

    // Calls made while connecting lie before this mark and are left out of the comparison.
    const qsizetype mark = herdr.fake.calls().size();
    const QString status = finished([&] {
        hub.sendPrompt();
        hub.sendPrompt();  // a double press while the first is in flight
    });
    EXPECT_EQ(status, "Sent to Release work");
    QStringList ran;
    for (const QJsonObject& call : herdr.fake.calls().mid(mark)) {
        ran << call["arguments"].toVariant().toStringList().join(' ');
    }
    // One send makes three calls: the list, to see that the agent is still the same and free; the
    // screen, to see that it shows no setup menu; then the prompt. Had the second press counted,
    // there would be more than these three.
    EXPECT_EQ(ran, (QStringList{"--session default agent list", line(paneRead("default", "p1")), line(prefixed(prompt))}));
    EXPECT_EQ(hub.draftStore()->draft(agent.id()), "");

    // The line goes once the turn the prompt started ends.
    HerdrAgent row = hub.agents().first();
    row.state = "working";
    HubSources::setAgents(hub, {row});
    EXPECT_EQ(hub.sendStatus().value(agent.id()), "Sent to Release work");
    row.state = "idle";
    HubSources::setAgents(hub, {row});
    EXPECT_EQ(hub.sendStatus().value(agent.id()), "");
}

TEST_F(HerdrActions, APromptThatCannotBeConfirmedKeepsTheDraft)
{
    // Holds both phrases that isHookManager looks for, on two lines.
    const QString hookReview = "Lifecycle hooks from config and enabled plugins\nesc close · enter review";
    // `typed` tells whether the prompt command ran. The first two cases are stopped by the checks
    // before it. In the last two it ran without a proper acknowledgement, so the text may have
    // arrived, and the status asks to look before retrying.
    const struct {
        const char* name;
        QString stateAtCheck;
        QString screen;
        QJsonObject promptReply;
        QString status;
        bool typed;
    } cases[] = {
        {"busy by then", "blocked", "❯", ok(), "Agent changed or is busy. Review its terminal before sending.", false},
        {"hook review", "idle", hookReview, ok(), "Codex is showing a setup menu, not its message prompt. Your draft is kept.", false},
        {"other reply", "idle", "❯", reply({{"result", QJsonObject{{"type", "agent_queued"}}}}),
         "Could not confirm delivery. Check the conversation before retrying; your draft is kept.", true},
        {"failed run", "done", "❯", QJsonObject{{"error", "Pane gone."}},
         "Could not confirm delivery. Check the conversation before retrying; your draft is kept.", true},
    };
    // The cases share one connected hub and change the fake's answers.
    connectAndSelect({{"--session default agent list", reply(agentList({"p1"}))}}, "❯");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList prompt{"agent", "prompt", "p1", "--", "hello"};
        herdr.fake.setScenario({
            {"--session default agent list", listed("p1", "claude", c.stateAtCheck, "tp1")},
            {line(paneRead("default", "p1")), textReply(c.screen)},
            {line(prefixed(prompt)), c.promptReply},
        });
        hub.draftStore()->setDraft(agent.id(), "hello");
        // Each case types the same text, so the earlier cases' calls are subtracted.
        const int before = calls(prompt);
        EXPECT_EQ(finished([&] { hub.sendPrompt(); }), c.status);
        EXPECT_EQ(calls(prompt) - before, c.typed ? 1 : 0);
        EXPECT_EQ(hub.draftStore()->draft(agent.id()), "hello");
        if (c.screen == hookReview) {
            EXPECT_EQ(hub.visibleOutput(), hookReview) << "the window shows the screen the agent is stuck on";
        }
    }
}

// One argument of a command line holds at most 131,071 bytes on Linux: a longer reply could never start
// Herdr, so it is refused before anything runs, saying so, and the draft stays. One that fits is sent.
TEST_F(HerdrActions, AReplyTooLongForOneArgumentIsRefusedBeforeSending)
{
    // Linux allows 131,072 bytes for one argument with its closing NUL, which leaves 131,071 for
    // the text. That is just under 128 times 1,024, hence the 127 KB in the message.
    const QString longest(131071, QLatin1Char('a'));
    const QStringList prompt{"agent", "prompt", "p1", "--", longest};
    connectAndSelect({{"--session default agent list", reply(agentList({"p1"}))},
                      {line(prefixed(prompt)), reply({{"result", QJsonObject{{"type", "agent_prompted"}}}})}});
    // A pasted log of 135 KB, with a few letters of two bytes.
    const QString pasted = QString(135'000, QLatin1Char('x')) + QStringLiteral("été");
    hub.draftStore()->setDraft(agent.id(), pasted);
    const qsizetype mark = herdr.fake.calls().size();
    EXPECT_EQ(finished([&] { hub.sendPrompt(); }),
              "This message is too long to send this way: the limit is 127 KB. Your draft is kept.");
    EXPECT_EQ(herdr.fake.calls().size(), mark) << "nothing ran";
    EXPECT_EQ(hub.draftStore()->draft(agent.id()), pasted);

    // Counted in bytes: as many characters as the limit, one of them of two bytes, is one byte too many.
    const QString justOver = QString(131070, QLatin1Char('a')) + QStringLiteral("é");
    // 131,070 letters of one byte and the é of two make 131,072 bytes, one over. Counted in
    // characters it would be 131,071 and pass.
    hub.draftStore()->setDraft(agent.id(), justOver);
    EXPECT_EQ(finished([&] { hub.sendPrompt(); }),
              "This message is too long to send this way: the limit is 127 KB. Your draft is kept.");
    EXPECT_EQ(herdr.fake.calls().size(), mark);

    hub.draftStore()->setDraft(agent.id(), longest);
    EXPECT_TRUE(finished([&] { hub.sendPrompt(); }).startsWith("Sent to "));
    EXPECT_EQ(calls(prompt), 1);
    EXPECT_EQ(hub.draftStore()->draft(agent.id()), "");
}

// A reply is the prompt's text, never an option of Herdr's parser and never keys: whatever the draft
// holds, the fake Herdr (which parses "--" as Herdr does) receives the text the user sees.
TEST_F(HerdrActions, RepliesReachHerdrAsPromptTextNeverAsOptionsOrKeys)
{
    // `typed` is what must arrive. Control characters are taken out, C1 ones and delete included,
    // while the printable rest of an escape sequence stays as text. CR LF and a lone CR become one
    // line feed, and tabs stay. So "a", ESC, "[201~", Ctrl-U, "rm -rf ." and CR arrive as
    // "a[201~rm -rf ." and a line feed: nothing in it can end a paste or clear the input line.
    const struct {
        const char* name;
        QString draft;
        QString typed;
    } cases[] = {
        {"Markdown list", "- fix the tests first", "- fix the tests first"},
        {"help option", "--help", "--help"},
        {"lone dash", "-", "-"},
        {"separator", "--", "--"},
        {"short option", "-n 5", "-n 5"},
        {"escape sequence", "ok\x1b[2Jthen", "ok[2Jthen"},
        {"bracketed paste end", "a\x1b[201~\x15rm -rf .\r", "a[201~rm -rf .\n"},
        {"Ctrl-U and Ctrl-C", "undo\x15 all\x03", "undo all"},
        {"delete and C1 CSI", QString("x\x7fy") + QChar(0x9B) + "31m", "xy31m"},
        {"line breaks and tabs", "one\r\ntwo\rthree\n\tfour", "one\ntwo\nthree\n\tfour"},
    };
    connectAndSelect({{"--session default agent list", reply(agentList({"p1"}))}}, "❯");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "--" before the text ends the options, so a draft of "--" makes a command that ends
        // in "-- --", the second being the message.
        const QStringList prompt{"agent", "prompt", "p1", "--", c.typed};
        herdr.fake.setScenario({
            {"--session default agent list", listed("p1", "claude", "idle", "tp1")},
            {line(paneRead("default", "p1")), textReply("❯")},
            {line(prefixed(prompt)), reply({{"result", QJsonObject{{"type", "agent_prompted"}}}})},
        });
        hub.draftStore()->setDraft(agent.id(), c.draft);
        EXPECT_EQ(finished([&] { hub.sendPrompt(); }), "Sent to " + agent.displayTitle());
        // The count is for the cleaned text as one exact argument, so any other form of the draft
        // leaves it at zero.
        EXPECT_EQ(calls(prompt), 1);
        EXPECT_EQ(hub.draftStore()->draft(agent.id()), "");
    }

    // NUL cannot be carried by an argument: nothing runs and the draft stays.
    const qsizetype before = herdr.fake.calls().size();
    // A NUL would end the argument early and "cut" would arrive alone. Unlike the other control
    // characters it is not taken out: the whole message is refused.
    hub.draftStore()->setDraft(agent.id(), QString("cut") + QChar(0) + "here");
    EXPECT_EQ(finished([&] { hub.sendPrompt(); }),
              "The message holds a NUL character, which cannot be sent. Your draft is kept.");
    EXPECT_EQ(herdr.fake.calls().size(), before);
    EXPECT_EQ(hub.draftStore()->draft(agent.id()), QString("cut") + QChar(0) + "here");
}

TEST_F(HerdrActions, KeysAndTextReachOnlyTheScreenTheUserSaw)
{
    // The answers to the read are used up in order: the screen the key is meant for, the screen
    // read back after it, and a third, different from the one last shown, by the time text is to
    // be typed.
    connectAndSelect({{"--session default agent list", reply(agentList({"p1"}))},
                      {"--session default agent read p1 --source visible --format text",
                       sequence({textReply("screen A"), textReply("screen A, answered"), textReply("screen B")})},
                      {"--session default agent send-keys p1 enter", ok()},
                      {"--session default pane send-text p1 -- yes please", ok()}});

    // Refused before anything runs: no run, no mark, no status.
    const qsizetype before = herdr.fake.calls().size();
    // Key names are matched exactly: "Enter" and "escape" are refused where "enter" and "esc" are
    // taken. Text with a line break, a tab or an invisible character is refused whole, not cleaned
    // as a prompt is, and so is text that is empty or 16,001 characters long.
    hub.sendTerminalKey("Enter");
    hub.sendTerminalKey("escape");
    hub.sendTerminalText("yes\n");
    hub.sendTerminalText("a\tb");
    hub.sendTerminalText("zero\u200Bwidth");
    hub.sendTerminalText(QString(16'001, 'x'));
    hub.sendTerminalText("");
    settle();
    EXPECT_EQ(herdr.fake.calls().size(), before);
    EXPECT_TRUE(hub.sendStatus().isEmpty());

    EXPECT_EQ(finished([&] { hub.sendTerminalKey("enter"); }), "Input sent.");
    EXPECT_EQ(calls({"agent", "send-keys", "p1", "enter"}), 1);
    EXPECT_EQ(hub.visibleOutput(), "screen A, answered");

    // The pane moved on since: nothing is typed and the new screen is shown.
    EXPECT_EQ(finished([&] { hub.sendTerminalText("yes please"); }),
              "The terminal changed. Review the current options and try again.");
    // The scenario has an answer ready for this command, so zero means that it was never run, not
    // that it failed.
    EXPECT_EQ(calls({"pane", "send-text", "p1", "--", "yes please"}), 0);
    EXPECT_EQ(hub.visibleOutput(), "screen B");
}

TEST_F(HerdrActions, InputSentButNotReadBackSaysItWasSent)
{
    // The key goes out, and the read after it fails. The status must still begin by saying that
    // the input was sent, or the user would press the key a second time.
    connectAndSelect({{"--session default agent list", reply(agentList({"p1"}))},
                      {"--session default agent read p1 --source visible --format text",
                       sequence({textReply("screen A"), QJsonObject{{"error", "Pane read failed."}}})},
                      {"--session default agent send-keys p1 esc", ok()}});
    const QString status = finished([&] { hub.sendTerminalKey("esc"); });
    EXPECT_TRUE(status.startsWith("Input sent")) << status.toStdString();
    EXPECT_TRUE(status.endsWith("Pane read failed.")) << status.toStdString();
}

TEST_F(HerdrActions, CloseDropsTheRowAndSelectionOrSaysTheAgentChanged)
{
    connectAndSelect({{"--session default agent list", reply(agentList({"p1"}))}});
    // The window that showed the agent hears of a close that happened, and only of that.
    QSignalSpy closed(&hub.actions(), &AgentActions::closed);

    // Another terminal in the pane now: nothing is closed.
    herdr.fake.setScenario({{"--session default agent list", listed("p1", "claude", "idle", "t9")},
                            {"--session default pane close p1", ok()}});
    // The pane keeps its ID while its terminal is now t9 instead of tp1. The terminal ID is what
    // tells the agent from another program that took over the pane.
    EXPECT_EQ(finished([&] { hub.closeSelectedAgent(); }),
              "Could not confirm closure. Check the refreshed list before retrying. The agent changed. Nothing was closed.");
    EXPECT_EQ(calls({"pane", "close", "p1"}), 0);
    EXPECT_EQ(hub.agents().size(), 1);
    EXPECT_EQ(closed.count(), 0);

    // The line left by the refused close. The close that works must leave it as it is, so finding
    // the same text afterwards shows that nothing new was written.
    const QString failed = hub.sendStatus().value(agent.id());
    herdr.fake.setScenario({{"--session default agent list", reply(agentList({"p1"}))},
                            {"--session default pane close p1", ok()}});
    EXPECT_EQ(finished([&] { hub.closeSelectedAgent(); }), failed) << "a close that worked writes no line";
    EXPECT_EQ(calls({"pane", "close", "p1"}), 1);
    // A close that worked takes the row away at once, and with it what hung on the selection: the
    // selected ID, the screen and the transcript.
    EXPECT_TRUE(hub.agents().isEmpty());
    EXPECT_EQ(hub.selectedID(), std::nullopt);
    EXPECT_EQ(hub.visibleOutput(), "");
    EXPECT_TRUE(hub.transcript().isEmpty());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.first().first().toString(), agent.id());
}

TEST_F(HerdrActions, StopSendsTheProgramsInterruptKeyOncePerPress)
{
    // The key depends on the program: claude is interrupted with Escape, aider with Ctrl-C.
    const struct {
        const char* provider;
        const char* key;
    } cases[] = {{"claude", "esc"}, {"aider", "ctrl+c"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        // stop() is given the agent itself, so this test neither connects nor selects.
        agent = AgentRows::pane("default", "p1", c.provider, std::nullopt, QString("tp1"));
        const QStringList keys{"agent", "send-keys", "p1", c.key};
        herdr.fake.setScenario({{"--session default agent list", listed("p1", c.provider, "working", "tp1")},
                                {line(prefixed(keys)), ok()}});
        const auto pressTwice = [&] {
            hub.stop(agent);
            hub.stop(agent);
            // The first press has marked the agent by the time it returns, and the second finds
            // the mark. That is why the key is sent once.
            EXPECT_EQ(hub.stopping().size(), 1);
        };
        EXPECT_EQ(finished(pressTwice), "Stopped.");
        EXPECT_EQ(calls(keys), 1);
    }
    // The event is recorded once per stop, not per press, and names the program.
    QStringList events;
    for (const RecordedEvents::Event& event : recorded.events) {
        events << event.name + " " + event.properties["agent"].toString();
    }
    EXPECT_EQ(events, QStringList({"agent_stopped claude", "agent_stopped aider"}));
}

TEST_F(HerdrActions, StopFailuresAreSaid)
{
    agent = AgentRows::pane("default", "p1", "claude", std::nullopt, QString("tp1"));
    // The keys are answered in both cases. In the first the answer holds an error, whose message
    // is passed on; in the second the list shows another terminal, so the successful answer to the
    // keys must not make it a stop.
    const struct {
        const char* name;
        QJsonObject list;
        QJsonObject keys;
        QString status;
    } cases[] = {
        // Herdr's error object with a zero exit is no stop.
        {"error object", listed("p1", "claude", "working", "tp1"),
         reply({{"error", QJsonObject{{"message", "No such pane."}}}}), "Couldn't stop it: No such pane."},
        {"other terminal", listed("p1", "claude", "working", "t9"), ok(),
         "Couldn't stop it: The agent changed. Reopen it and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        herdr.fake.setScenario({{"--session default agent list", c.list}, {"--session default agent send-keys p1 esc", c.keys}});
        EXPECT_EQ(finished([&] { hub.stop(agent); }), c.status);
    }
    // Without a terminal ID the pane cannot be told from one that another program took over, so
    // the stop is refused.
    agent.terminalID.reset();
    EXPECT_EQ(finished([&] { hub.stop(agent); }), "Couldn't stop it: Herdr isn't connected.");

    // An outside agent whose terminal cannot be found.
    agent = AgentRows::outside(4242, "claude");
    // With process 1 as its parent, there is no shell or tmux above the agent through which its
    // pane could be found.
    agent.externalProcess->parent = 1;
    EXPECT_EQ(finished([&] { hub.stop(agent); }),
              "Couldn't stop it: Stop reaches agents in tmux panes only, and this agent isn't in one.");
}

TEST_F(HerdrActions, StopInterruptsOnlyARunningCodexTurn)
{
    // The fake server listens on the socket path where the hub looks for Codex, so it has to exist
    // before the first stop.
    FakeCodexServer server(CodexLocalServer::socketPath());
    server.addThread({{"id", U1}, {"name", "Fix"}, {"cwd", "/work"}, {"canAcceptDirectInput", true},
                      {"status", QJsonObject{{"type", "active"}}}});
    server.on("turn/interrupt", [](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        peer.reply(message["id"], QJsonObject{});
    });
    agent = AgentRows::live(U1);

    // The press names only the conversation. The turn's ID, turn-2, has to come from this list,
    // and the interrupt below must carry both.
    server.setTurns(U1, {QJsonObject{{"id", "turn-2"}, {"status", "inProgress"}, {"items", QJsonArray{}}}});
    EXPECT_EQ(finished([&] { hub.stop(agent); }), "Stopped.");
    EXPECT_EQ(server.methods().count("turn/interrupt"), 1);
    for (const QJsonObject& message : server.messages()) {
        if (message["method"] == "turn/interrupt") {
            EXPECT_EQ(message["params"].toObject(), (QJsonObject{{"threadId", U1}, {"turnId", "turn-2"}}));
        }
    }

    // The thread still says that it is active; what changed is the turn, now completed. The
    // refusal therefore follows the turn's own status, and the count of interrupts stays at one.
    server.setTurns(U1, {QJsonObject{{"id", "turn-2"}, {"status", "completed"}, {"items", QJsonArray{}}}});
    EXPECT_EQ(finished([&] { hub.stop(agent); }), "Couldn't stop it: Codex isn't running a response right now.");
    EXPECT_EQ(server.methods().count("turn/interrupt"), 1);
}

TEST(CodexDailyAPI, ChangingCallsNameTheirExactConversation)
{
    // A call that changes a conversation first reads the thread and compares the ID that comes
    // back with the one asked for. This server gives the same thread to everybody, so a mismatch
    // can be produced at will.
    FakeCodexServer server(CodexLocalServer::socketPath());
    // Whatever is asked for, the server reads back U1, in lower case.
    server.on("thread/read", [](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        peer.reply(message["id"], QJsonObject{{"thread", QJsonObject{{"id", U1}, {"canAcceptDirectInput", false},
                                                                     {"status", QJsonObject{{"type", "idle"}}}}}});
    });
    server.on("turn/interrupt", [](FakeCodexServer::Peer& peer, const QJsonObject& message) {
        peer.reply(message["id"], QJsonObject{{"done", true}});
    });
    const QString socket = CodexLocalServer::socketPath();
    const struct {
        const char* name;
        QJsonValue thread;
        QString error;
    } refused[] = {
        {"missing", QJsonValue(), "An exact conversation ID is required."},
        {"a number", 7, "An exact conversation ID is required."},
        {"not a UUID", "thread-1", "An exact conversation ID is required."},
        {"other letter case", U1.toUpper(), "Codex returned a different conversation."},
        {"unknown", "9a8b7c6d-0000-4000-8000-000000000009", "Codex returned a different conversation."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QJsonObject params{{"turnId", "t"}};
        // The "missing" case leaves the key out altogether instead of sending a null.
        if (!c.thread.isUndefined() && !c.thread.isNull()) {
            params.insert("threadId", c.thread);
        }
        const Result<QJsonObject> result = CodexDailyAPI::callNow("turn/interrupt", params, socket);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
    }
    // Of the five refused cases, the upper-case ID and the unknown one are well-formed UUIDs. They
    // get as far as the read and fail on the comparison, which minds letter case.
    EXPECT_EQ(server.methods().count("thread/read"), 2) << "ids that are no UUID are refused before any read";
    EXPECT_FALSE(server.methods().contains("turn/interrupt"));

    // An interrupt needs no direct input; a listing needs no conversation at all.
    const Result<QJsonObject> interrupted = CodexDailyAPI::callNow("turn/interrupt", {{"threadId", U1}, {"turnId", "t"}}, socket);
    ASSERT_TRUE(interrupted.ok()) << interrupted.error().toStdString();
    EXPECT_EQ(*interrupted, (QJsonObject{{"done", true}}));
    // The same thread that has just let an interrupt through refuses this call, as adding to the
    // queue does need direct input.
    const Result<QJsonObject> queued = CodexDailyAPI::callNow("thread/queue/add", {{"threadId", U1}}, socket);
    ASSERT_FALSE(queued.ok());
    EXPECT_EQ(queued.error(), "This conversation is not accepting direct input.");
    EXPECT_FALSE(CodexDailyAPI::changesConversation("thread/list"));

    EXPECT_EQ(CodexDailyAPI::pretty("plain"), "plain");
    // QJsonObject keeps its keys sorted, so "a" comes first although it was given second. The line
    // feed that ends Qt's indented JSON is taken off.
    EXPECT_EQ(CodexDailyAPI::pretty(QJsonObject{{"b", 1}, {"a", 2}}), "{\n    \"a\": 2,\n    \"b\": 1\n}");
    EXPECT_EQ(CodexDailyAPI::input("hi"),
              (QJsonArray{QJsonObject{{"type", "text"}, {"text", "hi"}, {"text_elements", QJsonArray{}}}}));
}

TEST(PromptChecks, CanPromptAndHookManager)
{
    const HerdrAgent expected = AgentRows::pane("default", "p1", "claude", std::nullopt, QString("t1"));
    // Changes one field of a copy, so each check below fails or passes on that field alone.
    const auto with = [&](const std::function<void(HerdrAgent&)>& change) {
        HerdrAgent agent = expected;
        change(agent);
        return agent;
    };
    // The first argument is the agent as it is now, the second the one the user chose. It must
    // still exist, be free ("done" counts as free, "working" does not), and have the same pane,
    // program and terminal.
    EXPECT_TRUE(HerdrProtocol::canPrompt(expected, expected));
    EXPECT_TRUE(HerdrProtocol::canPrompt(with([](HerdrAgent& a) { a.state = "done"; }), expected));
    EXPECT_FALSE(HerdrProtocol::canPrompt(std::nullopt, expected));
    EXPECT_FALSE(HerdrProtocol::canPrompt(with([](HerdrAgent& a) { a.state = "working"; }), expected));
    EXPECT_FALSE(HerdrProtocol::canPrompt(with([](HerdrAgent& a) { a.terminalID = "t2"; }), expected));
    EXPECT_FALSE(HerdrProtocol::canPrompt(with([](HerdrAgent& a) { a.provider = "codex"; }), expected));
    EXPECT_FALSE(HerdrProtocol::canPrompt(with([](HerdrAgent& a) { a.paneID = "p2"; }), expected));
    // The chosen agent must have a terminal ID: with none there is nothing to compare the present
    // one with.
    EXPECT_FALSE(HerdrProtocol::canPrompt(expected, with([](HerdrAgent& a) { a.terminalID.reset(); })));

    // Both phrases must be on the screen, in either order. The hooks line without "enter review"
    // is not taken for the menu.
    EXPECT_TRUE(HerdrProtocol::isHookManager("enter review\nLifecycle hooks from config and enabled plugins esc close"));
    EXPECT_FALSE(HerdrProtocol::isHookManager("Lifecycle hooks from config and enabled plugins esc close"));
    // Program names are compared with their letter case: "aider" gets ctrl+c, while "Aider" is not
    // recognised and gets esc.
    EXPECT_EQ(AgentActions::stopKey(AgentRows::pane("s", "1", "Aider")), "esc");
}

// Runs sends to a Codex conversation through two fakes: a server the hub reads the conversation
// from, and a codex program that queues the message. U1 is the one conversation whose controls
// count as joined. The members are destroyed from the last up, so the hub goes before the server
// and the environment.
class CodexPrompts : public testing::Test {
protected:
    HerdrClient::Services services()
    {
        HerdrClient::Services services;
        services.codexRequests = std::make_unique<StubCodexRequests>(QSet<QString>{U1});
        return services;
    }
    // PATH is set to one folder in which "codex" is the fake, so an installed Codex cannot be run
    // by mistake. Called again, it finds the link already there, and what changes is the scenario
    // the fake plays.
    void useFakeCodex(const QByteArray& scenario)
    {
        const QString bin = TestEnvironment::path("bin");
        QDir().mkpath(bin);
        QFile::link(TestEnvironment::fake("fake-codex"), bin + "/codex");
        environment.set("PATH", bin);
        environment.set("SKELBRUNE_FAKE_CODEX_ARGS", TestEnvironment::path("queue-arguments.jsonl"));
        environment.set("SKELBRUNE_FAKE_CODEX_QUEUE", QString::fromUtf8(scenario));
    }
    // The draft goes to the agent selected in the hub. `live` says whose end to wait for and whose
    // status to return, so the caller must have selected that same agent.
    QString send(const HerdrAgent& live)
    {
        hub.sendPrompt();
        EXPECT_TRUE(waitUntil([&] { return !hub.sendingIDs().contains(live.id()); }));
        settle();
        return hub.sendStatus().value(live.id());
    }

    ManualClock clock;
    ScopedEnvironment environment;
    FakeCodexServer server{CodexLocalServer::socketPath()};
    HerdrClient hub{services()};
};

TEST_F(CodexPrompts, QueuedOnlyIntoAJoinedConversation)
{
    // This conversation is not among those the stub has joined, so its send stops before the queue
    // command.
    const QString U2 = "9a8b7c6d-0000-4000-8000-000000000009";
    server.addThread({{"id", U1}, {"name", "Fix"}, {"cwd", "/work"}, {"canAcceptDirectInput", true},
                      {"status", QJsonObject{{"type", "idle"}}}});
    useFakeCodex("ok");
    const HerdrAgent joined = AgentRows::live(U1);
    const HerdrAgent notJoined = AgentRows::live(U2);
    HubSources::setCodexAgents(hub, {joined, notJoined});

    hub.select(notJoined, false);
    EXPECT_EQ(send(notJoined), "Connecting conversation controls. Your draft is kept.");  // even without a draft

    hub.select(joined, false);
    hub.draftStore()->setDraft(joined.id(), "Run the tests");
    EXPECT_EQ(send(joined), "Queued in the existing Codex session.");
    EXPECT_EQ(hub.draftStore()->draft(joined.id()), "");
    // The fake writes its arguments to this file, so the file shows that the program really ran.
    EXPECT_TRUE(QFile::exists(TestEnvironment::path("queue-arguments.jsonl")));

    useFakeCodex("fail");
    hub.draftStore()->setDraft(joined.id(), "Again");
    const QString failed = send(joined);
    // The program's own reason follows this opening, so the beginning is what is compared.
    EXPECT_TRUE(failed.startsWith("Could not confirm queuing. Check the conversation before retrying; your draft is kept. "))
        << failed.toStdString();
    EXPECT_EQ(hub.draftStore()->draft(joined.id()), "Again");
}

// A draft is queued as the text the user sees: never an option of the program's parser, never keys; and
// only the program's acknowledgement empties it.
TEST_F(CodexPrompts, TheQueuedMessageIsTheTextAndOnlyAnAcknowledgementCounts)
{
    server.addThread({{"id", U1}, {"name", "Fix"}, {"cwd", "/work"}, {"canAcceptDirectInput", true},
                      {"status", QJsonObject{{"type", "idle"}}}});
    const HerdrAgent joined = AgentRows::live(U1);
    HubSources::setCodexAgents(hub, {joined});
    hub.select(joined, false);
    // Each run adds a line with its arguments as a JSON array, and the message is the last
    // argument of the last line. Without a file the list is empty, and the result is an empty
    // string, not a crash.
    const auto lastMessage = [] {
        QFile file(TestEnvironment::path("queue-arguments.jsonl"));
        const QList<QByteArray> lines = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().split('\n')
                                                                       : QList<QByteArray>{};
        return QJsonDocument::fromJson(lines.value(lines.size() - 1)).array().last().toString();
    };

    useFakeCodex("ok");
    // The option's name and the text go as one argument, "--message=--help", so a leading dash in
    // the draft cannot start an option of its own. Control characters are taken out as in a Herdr
    // prompt.
    const struct {
        QString draft;
        QString message;
    } cases[] = {
        {"--help", "--message=--help"},
        {"- fix the tests first", "--message=- fix the tests first"},
        {"stop\x03 now\x1b[201~", "--message=stop now[201~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        hub.draftStore()->setDraft(joined.id(), c.draft);
        EXPECT_EQ(send(joined), "Queued in the existing Codex session.");
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(hub.draftStore()->draft(joined.id()), "");
    }

    // The program ended well but never said it queued the message: the draft stays.
    useFakeCodex("silent");
    hub.draftStore()->setDraft(joined.id(), "Again");
    EXPECT_EQ(send(joined), "Could not confirm queuing. Check the conversation before retrying; your draft is kept. "
                            "Codex did not confirm that the message was queued.");
    EXPECT_EQ(hub.draftStore()->draft(joined.id()), "Again");
}

// A line about a send goes once the draft it speaks of changes (the next message is being written), and
// not before: a refusal stays to be read while its draft is untouched.
TEST_F(CodexPrompts, ASendsLineGoesOnceItsDraftChanges)
{
    server.addThread({{"id", U1}, {"name", "Fix"}, {"cwd", "/work"}, {"canAcceptDirectInput", true},
                      {"status", QJsonObject{{"type", "idle"}}}});
    useFakeCodex("ok");
    const HerdrAgent joined = AgentRows::live(U1);
    const QString id = joined.id();
    HubSources::setCodexAgents(hub, {joined});
    hub.select(joined, false);

    hub.draftStore()->setDraft(id, "Run the tests");
    // The hub has emptied the draft itself by now and the line still stands: its own clearing does
    // not count as the user writing the next message.
    EXPECT_EQ(send(joined), "Queued in the existing Codex session.");
    hub.draftStore()->setDraft(id, "N");
    EXPECT_EQ(hub.sendStatus().value(id), "");

    // ... or once the turn it was queued into ends.
    hub.draftStore()->setDraft(id, "Then the docs");
    EXPECT_EQ(send(joined), "Queued in the existing Codex session.");
    HerdrAgent waiting = joined;
    waiting.state = "idle";
    HubSources::setCodexAgents(hub, {waiting});
    EXPECT_EQ(hub.sendStatus().value(id), "");

    // One byte more than an argument can hold, even before the option's name is added.
    const QString over(131072, QLatin1Char('a'));
    const QString tooLong = "This message is too long to send this way: the limit is 127 KB. Your draft is kept.";
    hub.draftStore()->setDraft(id, over);
    EXPECT_EQ(send(joined), tooLong);
    // The line belongs to one agent, so a change to another agent's draft leaves it standing.
    hub.draftStore()->setDraft("another agent", "typed elsewhere");
    EXPECT_EQ(hub.sendStatus().value(id), tooLong);
    // Clearing the draft is a change like any other, and takes the refusal away.
    hub.draftStore()->setDraft(id, QString());
    EXPECT_EQ(hub.sendStatus().value(id), "");

    // A draft of control characters alone types nothing, and says so.
    hub.draftStore()->setDraft(id, "\x03\x1b");
    // Once Ctrl-C and Escape are taken out no text is left to send. The draft keeps them as typed,
    // since cleaning works on what is sent and not on what is stored.
    EXPECT_EQ(send(joined), "Nothing was sent: the message holds only control characters. Your draft is kept.");
    EXPECT_EQ(hub.draftStore()->draft(id), "\x03\x1b");
}

TEST(CodexTerminal, FindsTheHerdrPaneFirstThenALinkedOutsideAgent)
{
    HerdrClient hub;
    const HerdrAgent live = AgentRows::live(U1);
    const HerdrAgent pane = AgentRows::pane("default", "p1", "codex", U1, QString("t1"));
    HerdrAgent linkedOutside = AgentRows::outside(77, "codex");
    // It carries the same conversation ID but runs claude, so it must not be taken for the Codex
    // terminal.
    const HerdrAgent otherProgram = AgentRows::pane("default", "p2", "claude", U1, QString("t2"));

    HubSources::setExternalAgents(hub, {linkedOutside});
    HubSources::setAgents(hub, {otherProgram});
    // The outside agent has no link to the conversation yet, and the one pane listed runs another
    // program.
    EXPECT_EQ(hub.codexTerminal(live), std::nullopt);

    // The link names a session file, and the conversation's ID stands at the end of that file's
    // name. It takes effect without the agents being set again.
    SkelbrunePreferences::shared().setValue(*HerdrClient::manualLinkKey(linkedOutside), "/home/me/.codex/sessions/rollout-2026-01-01T00-00-00-" + U1 + ".jsonl");
    EXPECT_EQ(hub.codexTerminal(live), linkedOutside);

    HubSources::setAgents(hub, {otherProgram, pane});
    // The link is still stored, so this shows that a Herdr pane wins over a linked outside agent.
    EXPECT_EQ(hub.codexTerminal(live), pane);
}

// The queue command carries the message in one argument: one too long for it is refused before the
// program runs; a program that never started says that nothing was sent.
TEST_F(CodexPrompts, ATooLongMessageOrAProgramThatNeverStartedSendsNothing)
{
    server.addThread({{"id", U1}, {"name", "Fix"}, {"cwd", "/work"}, {"canAcceptDirectInput", true},
                      {"status", QJsonObject{{"type", "idle"}}}});
    useFakeCodex("ok");
    const HerdrAgent joined = AgentRows::live(U1);
    HubSources::setCodexAgents(hub, {joined});
    hub.select(joined, false);
    // "--message=" and the text make one argument.
    const QString over(131072 - QStringLiteral("--message=").size(), QLatin1Char('a'));
    // "--message=" takes 10 bytes, so the draft is 131,062 letters. Alone it would fit, but
    // together they make 131,072, one more than an argument can hold.
    hub.draftStore()->setDraft(joined.id(), over);
    EXPECT_EQ(send(joined), "This message is too long to send this way: the limit is 127 KB. Your draft is kept.");
    EXPECT_FALSE(QFile::exists(TestEnvironment::path("queue-arguments.jsonl"))) << "the program did not run";
    EXPECT_EQ(hub.draftStore()->draft(joined.id()), over);

    // A codex that cannot be started: its interpreter is missing.
    const QString bin = TestEnvironment::path("broken-bin");
    QDir().mkpath(bin);
    // The file exists and may be executed, so it is found on PATH, and the failure comes when the
    // system tries to start it.
    const QString codex = TestEnvironment::writeFile(bin + "/codex", "#!/nonexistent/interpreter\n");
    QFile::setPermissions(codex, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.set("PATH", bin);
    hub.draftStore()->setDraft(joined.id(), "Run the tests");
    const QString failed = send(joined);
    EXPECT_TRUE(failed.startsWith("Nothing was sent. ")) << failed.toStdString();
    EXPECT_TRUE(failed.endsWith(" Your draft is kept.")) << failed.toStdString();
    // A program that never started cannot have queued anything, so the status must not send the
    // user to check the conversation first.
    EXPECT_FALSE(failed.contains("Could not confirm")) << failed.toStdString();
    EXPECT_EQ(hub.draftStore()->draft(joined.id()), "Run the tests");
}
