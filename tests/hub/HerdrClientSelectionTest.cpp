/*
 * Checks what HerdrClient shows for the selected agent, fed by two independent sources: the pane's
 * text, read through the herdr program or a session socket, and the conversation, loaded by a
 * reader. Most tests set the agent rows directly through HubSources; two connect, to cover the
 * socket and the heartbeat. The fake reader answers at once, or by the index of the call, which
 * lets a test deliver answers late. Repeated reads run off the manual clock, so a test advances
 * it, then waits for the expected state or calls settle before stating that nothing more was read.
 */
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "support/AgentRows.h"
#include "support/FakeConversationReader.h"
#include "support/FakeHerdrSocket.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace HerdrTestKit;
using AgentRows::pane;

namespace {

const QString notUtf8 = "Terminal output is not valid UTF-8 text.";
const QString interactiveOnly = "Use the interactive terminal for this provider’s full conversation and controls.";
const QString noIdentity =
    "This terminal has not reported its conversation identity. Choose Link conversation… in the ··· menu to view its history.";
const QString noMessages = "No conversation messages available yet.";

// Scenario keys are the arguments joined by spaces, so paneRead serves both to script a reply and
// to count the calls for it.
QString readKey(const QString& session, const QString& paneID) { return paneRead(session, paneID).join(' '); }

QList<AgentTranscriptMessage> messages(const QStringList& texts) { return conversation(texts).messages; }

// No Herdr program anywhere: pane loops end at once, only conversations are loaded.
class NoHerdr {
public:
    NoHerdr() { m_path.set("PATH", TestEnvironment::path("empty")); }

private:
    ScopedEnvironment m_path;
};


} // namespace

TEST(HerdrClientSelection, FollowsThePaneAndShowsCachedValuesAtOnce)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    // Answered at once, the conversation is there right after select, while the pane's text needs
    // a process and has to be waited for.
    reader.answerAtOnce(conversation({"hello"}, "gpt"));
    herdr.fake.setScenario({{readKey("s", "1"), sequence({textReply("one"), textReply("one more")})},
                            {readKey("s", "2"), textReply("two")}});
    HerdrClient hub;
    const HerdrAgent a = pane("s", "1", "claude", "/c/a.jsonl", "t1");
    const HerdrAgent b = pane("s", "2", "claude", "/c/b.jsonl", "t2");
    HubSources::setAgents(hub, {a, b});

    hub.select(a, true);
    EXPECT_EQ(hub.selectedID(), a.id());
    EXPECT_FALSE(hub.hasLoadedOutput());
    EXPECT_EQ(hub.transcript(), messages({"hello"}));
    EXPECT_EQ(hub.sessionDetails().model, "gpt");
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "one"; }));
    EXPECT_EQ(hub.visibleOutput(), "one");
    EXPECT_TRUE(hub.hasLoadedOutput());
    EXPECT_EQ(reader.calls().first(), (FakeConversationReader::Call{"/c/a.jsonl", "path", "claude"}));

    // Without a session socket the program is asked once a second.
    clock.advance(999ms);
    // The absence of a read cannot be waited for, so settle gives an early one the time to appear.
    // 999 ms must bring none, and the last millisecond brings the second.
    settle();
    EXPECT_FALSE(herdr.callsOf(paneRead("s", "1")) > 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "one more"; }));

    // A preview, with false, follows its pane just as an opened agent does.
    hub.select(b, false);
    EXPECT_EQ(hub.output(), "");
    EXPECT_FALSE(hub.hasLoadedOutput());
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "two"; }));

    // Back to the first: its last text and conversation show before any read.
    const int readsBefore = herdr.callsOf(paneRead("s", "1"));
    // From here the reader no longer answers by itself, so the transcript below cannot come from a
    // new load. The read count is compared with no wait in between, which rules out a new read as
    // the source of the text.
    reader.answerAtOnce(std::nullopt);
    hub.select(a, true);
    EXPECT_EQ(hub.output(), "one more");
    EXPECT_TRUE(hub.hasLoadedOutput());
    EXPECT_EQ(hub.transcript(), messages({"hello"}));
    EXPECT_EQ(herdr.callsOf(paneRead("s", "1")), readsBefore);
}

TEST(HerdrClientSelection, ReadsThroughTheSessionSocketEveryHalfSecond)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    reader.answerAtOnce(conversation({}));
    FakeHerdrSocket socket(TestEnvironment::path("herdr/s.sock"));
    // The session list hands the client the socket's path; where that field is empty, as in the
    // test with the replaced terminal, reads go through the program.
    herdr.fake.setScenario({{"api schema --json", schema(FakeHerdrSocket::protocol)},
                            {"session list --json", reply(sessionList({{"s", socket.path()}}))},
                            {"--session s agent list", reply(agentList({"1"}))}});
    HerdrClient hub;
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
    // Other requests may come over the same socket, so pane.read is picked out by its method.
    const auto reads = [&] {
        int count = 0;
        for (const QJsonObject& request : socket.requests()) {
            count += request.value("method") == "pane.read" ? 1 : 0;
        }
        return count;
    };

    hub.select(hub.agents().first(), true);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "pane text"; }));
    EXPECT_EQ(hub.transcriptNotice(), noMessages);
    EXPECT_EQ(reads(), 1);
    // Half the program's interval: no further read at 499 ms, the second at 500 ms.
    clock.advance(499ms);
    settle();
    EXPECT_FALSE(reads() > 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return reads() == 2; }));
    EXPECT_EQ(herdr.callsOf(paneRead("s", "1")), 0);
    for (const QJsonObject& request : socket.requests()) {
        if (request.value("method") == "pane.read") {
            EXPECT_EQ(request.value("params").toObject().value("pane_id"), "1");
            EXPECT_EQ(request.value("params").toObject().value("source"), "visible");
        }
    }
}

TEST(HerdrClientSelection, FailedReadsKeepTheLastText)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    reader.answerAtOnce(conversation({"hi"}));
    // The bytes FF and FE do not occur in UTF-8. JSON text cannot carry them raw, so the scenario
    // gives them in Base64.
    const QJsonObject notText{{"stdoutBase64", QString(QByteArray("ok \xff\xfe").toBase64())}};
    // Four replies for four reads: the first on selection, then one per step below.
    herdr.fake.setScenario(
        {{readKey("s", "1"), sequence({textReply("good"), notText, QJsonObject{{"error", "Pane 1 is gone."}},
                                                          textReply("good again")})}});
    HerdrClient hub;
    const HerdrAgent a = pane("s", "1", "claude", "/c/a.jsonl", "t1");
    HubSources::setAgents(hub, {a});
    hub.select(a, true);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "good"; }));

    // A failed read sets the error and leaves the text; the next good read replaces the text and
    // clears the error.
    const struct {
        const char* name;
        std::optional<QString> error;
        QString output;
    } steps[] = {
        {"not UTF-8", notUtf8, "good"},
        {"program failure", "Pane 1 is gone.", "good"},
        {"good again", std::nullopt, "good again"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = herdr.callsOf(paneRead("s", "1"));
        clock.advance(1s);
        // Pane reads are the sole calls in this test, so the total to wait for equals their count
        // plus one.
        ASSERT_TRUE(herdr.fake.waitForCalls(before + 1));
        ASSERT_TRUE(waitUntil([&] { return hub.outputError() == step.error && hub.output() == step.output; }));
        EXPECT_EQ(hub.visibleOutput(), step.output);
        EXPECT_TRUE(hub.hasLoadedOutput());
    }
}

TEST(HerdrClientSelection, ANewTerminalInThePaneSelectsItAgainAndReadsAtOnce)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    reader.answerAtOnce(conversation({"hi"}));
    // The second agent list puts terminal t9 in the same pane. Holding the third read leaves time
    // to look at the hub between the new selection and its text.
    herdr.fake.setScenario(
        {{"api schema --json", schema(3)},
                            {"session list --json", reply(sessionList({{"s", ""}}))},
                            {"--session s agent list", sequence({reply(agentList({"1"}, {{"1", "t1"}})),
                                                                 reply(agentList({"1"}, {{"1", "t9"}}))})},
                            {readKey("s", "1"), sequence({textReply("one"), textReply("two"), held(textReply("three"), gate("three"))})}});
    HerdrClient hub;
    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
    // Half a period off the heartbeat, so the reads never fall on a pass.
    clock.advance(500ms);
    // Counted from the connect, the reads fall at 0.5 s and 1.5 s and the pass that finds t9 at 2
    // s, while the old rhythm would not read again before 2.5 s. A third read at 2 s therefore
    // comes from the new selection.
    hub.select(hub.agents().first(), true);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "one"; }));
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "two"; }));

    clock.advance(500ms);  // the heartbeat's pass finds terminal t9
    ASSERT_TRUE(waitUntil([&] { return hub.agents().first().terminalID == "t9"; }));
    EXPECT_EQ(hub.selectedID(), hub.agents().first().id());
    EXPECT_FALSE(hub.hasLoadedOutput());  // nothing cached for the new terminal
    ASSERT_TRUE(waitUntil([&] { return isHeld(gate("three")); }));  // read at once, without a tick
    release(gate("three"));
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "three"; }));
}

TEST(HerdrClientSelection, FollowingEndsWhenThePaneRunsAnotherTerminalOrIsStopped)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    reader.answerAtOnce(conversation({"hi"}));
    herdr.fake.setScenario({{readKey("s", "1"), sequence({textReply("one"), textReply("two")})}});
    HerdrClient hub;
    const HerdrAgent a = pane("s", "1", "claude", "/c/a.jsonl", "t1");
    HubSources::setAgents(hub, {a});

    // Stopped: no more reads; selecting it again restarts the reads with what is shown intact.
    hub.select(a, true);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "one"; }));
    hub.stopSelectedOutput();
    clock.advance(3s);
    settle();
    EXPECT_FALSE(herdr.callsOf(paneRead("s", "1")) > 1);
    hub.select(a, false);
    // Checked before any wait, so this is the kept text and not the second read.
    EXPECT_EQ(hub.output(), "one");
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "two"; }));

    // Another terminal in the pane: the next cycle ends the reads.
    HerdrAgent replaced = a;
    replaced.terminalID = "t2";
    // setAgents swaps the rows without selecting again, so the running follow has to notice by
    // itself that its terminal t1 is gone from the pane. It does so before reading, as the count
    // stays at two.
    HubSources::setAgents(hub, {replaced});
    clock.advance(3s);
    settle();
    EXPECT_FALSE(herdr.callsOf(paneRead("s", "1")) > 2);
}

TEST(HerdrClientSelection, FixtureModeReadsOnlyOnceTheSelectedAgentIsSelectedAgain)
{
    SkelbrunePreferences::overrideFixture(true);
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    reader.answerAtOnce(conversation({"hi"}));
    herdr.fake.setScenario({{readKey("s", "1"), textReply("one")}});
    HerdrClient hub;
    const HerdrAgent a = pane("s", "1", "claude", "/c/a.jsonl", "t1");
    HubSources::setAgents(hub, {a});

    hub.select(a, true);
    EXPECT_EQ(hub.selectedID(), a.id());
    EXPECT_TRUE(hub.transcript().isEmpty());
    // The first select moves the selection alone: no pane read and no conversation load. The same
    // call on the agent already selected starts both.
    settle();
    EXPECT_FALSE(!herdr.fake.calls().isEmpty());
    EXPECT_TRUE(reader.calls().isEmpty());

    hub.select(a, true);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "one"; }));
    EXPECT_EQ(hub.transcript(), messages({"hi"}));
    SkelbrunePreferences::overrideFixture(false);
}

TEST(HerdrClientSelection, ALateConversationIsDroppedAndNotCached)
{
    ManualClock clock;
    NoHerdr noHerdr;
    FakeConversationReader reader;
    HerdrClient hub;
    const HerdrAgent a = pane("s", "1", "claude", "/c/a.jsonl", "t1");
    const HerdrAgent c = pane("s", "3", "codex", "/c/c.jsonl", "t3");
    const HerdrAgent other = pane("s", "2", "opencode", std::nullopt, "t2");
    HubSources::setAgents(hub, {a, other, c});

    // A newer load makes the older one stale; the newer one is shown.
    hub.select(a, true);
    hub.select(c, true);
    // Call 0 is for a and call 1 for c. The stale answer is given first, and the transcript must
    // still settle on c.
    ASSERT_EQ(reader.calls().size(), 2);
    reader.answer(0, conversation({"late a"}));
    reader.answer(1, conversation({"c"}));
    ASSERT_TRUE(waitUntil([&] { return hub.transcript() == messages({"c"}); }));

    // A provider without conversations starts no load, so the load of the agent before it finishes
    // while another agent is selected: dropped, and not cached.
    hub.select(a, true);
    hub.select(other, true);
    EXPECT_EQ(hub.transcriptNotice(), interactiveOnly);
    // Call 2 is the load for a, answered while other is selected. A cached copy would show at once
    // on the next select of a; instead the transcript is empty, and a fresh load, call 3, is
    // needed.
    reader.answer(2, conversation({"late a"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub.transcript().isEmpty());
    hub.select(a, true);
    EXPECT_TRUE(hub.transcript().isEmpty());
    EXPECT_EQ(reader.calls().size(), 4);
    reader.answer(3, conversation({"a"}));
    ASSERT_TRUE(waitUntil([&] { return hub.transcript() == messages({"a"}); }));
}

TEST(HerdrClientSelection, CachesHoldTwentyEntries)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    QList<HerdrAgent> agents;
    QJsonObject scenario;
    for (int i = 1; i <= 21; ++i) {
        const QString id = QString::number(i);
        agents.append(pane("s", id, "claude", "/c/" + id + ".jsonl", "t" + id));
        scenario.insert(readKey("s", id), textReply("text " + id));
    }
    // Replaces the entry for pane 1 made in the loop: its later read must bring a different text,
    // so that its arrival can be seen.
    scenario.insert(readKey("s", "1"), sequence({textReply("text 1"), textReply("text 1 again")}));
    herdr.fake.setScenario(scenario);
    HerdrClient hub;
    HubSources::setAgents(hub, agents);
    // Answers the newest load, then waits for both parts, so on return the agent's text and
    // conversation have both arrived.
    const auto show = [&](int i, const QString& output) {
        hub.select(agents[i - 1], true);
        reader.answer(int(reader.calls().size()) - 1, conversation({"conversation " + QString::number(i)}));
        return waitUntil([&] {
            return hub.output() == output && hub.transcript() == messages({"conversation " + QString::number(i)});
        });
    };

    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(show(i, "text " + QString::number(i)));
    }
    // One of the twenty keys again: the conversation cache stays full, but any store into a full
    // output cache empties it first.
    hub.select(agents[0], true);
    EXPECT_EQ(hub.transcript(), messages({"conversation 1"}));
    EXPECT_EQ(hub.output(), "text 1");
    ASSERT_TRUE(show(1, "text 1 again"));
    // Agent 2 shows the difference: its conversation is still cached, while its text went with the
    // rest.
    hub.select(agents[1], true);
    EXPECT_EQ(hub.transcript(), messages({"conversation 2"}));
    EXPECT_FALSE(hub.hasLoadedOutput());

    // A twenty-first conversation empties the conversation cache first.
    ASSERT_TRUE(show(21, "text 21"));
    // Agent 3 was cached before and is gone; agent 21, stored after the emptying, is still there.
    hub.select(agents[2], true);
    EXPECT_TRUE(hub.transcript().isEmpty());
    hub.select(agents[20], true);
    EXPECT_EQ(hub.transcript(), messages({"conversation 21"}));
}

TEST(HerdrClientSelection, Notices)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    herdr.fake.setScenario({{readKey("s", "2"), textReply("opencode screen")}});
    HerdrClient hub;
    const HerdrAgent other = pane("s", "2", "opencode", std::nullopt, "t2");
    // Without a transcript reference there is nothing to load: the agent gets a notice, and the
    // reader is not called.
    const HerdrAgent anonymous = AgentRows::outside(41, "claude");
    const HerdrAgent linked = AgentRows::outside(42, "claude", "/c/42.jsonl");
    HubSources::setAgents(hub, {other});
    HubSources::setExternalAgents(hub, {anonymous, linked});

    // Another provider: no conversation, but its terminal is still read.
    hub.select(other, true);
    EXPECT_EQ(hub.transcriptNotice(), interactiveOnly);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "opencode screen"; }));

    hub.select(anonymous, true);
    EXPECT_EQ(hub.transcriptNotice(), noIdentity);
    EXPECT_TRUE(reader.calls().isEmpty());

    // An outside agent's conversation is read again every second.
    hub.select(linked, true);
    ASSERT_EQ(reader.calls().size(), 1);
    reader.answer(0, conversation({}));
    ASSERT_TRUE(waitUntil([&] { return hub.transcriptNotice() == noMessages; }));
    clock.advance(1s);
    // The reader is called inside the advance itself, so the count is checked without waiting.
    ASSERT_EQ(reader.calls().size(), 2);
    reader.answer(1, conversation({"now"}));
    ASSERT_TRUE(waitUntil([&] { return hub.transcript() == messages({"now"}); }));
    EXPECT_EQ(hub.transcriptNotice(), std::nullopt);
    clock.advance(1s);
    ASSERT_EQ(reader.calls().size(), 3);
    // A failed reload puts its message in the notice and keeps the messages shown before; the good
    // load ahead of it had cleared the notice.
    reader.answer(2, Failure{"Test", 1, "The conversation file is gone."});
    ASSERT_TRUE(waitUntil([&] { return hub.transcriptNotice() == "The conversation file is gone."; }));
    EXPECT_EQ(hub.transcript(), messages({"now"}));
    // An outside agent's text is not read through Herdr, even with the program on PATH.
    EXPECT_EQ(herdr.callsOf(paneRead("external", "42")), 0);
}

TEST(HerdrClientSelection, ALiveCodexConversationIsReadEverySecondAndHasNoTerminal)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    reader.answerAtOnce(conversation({"live"}, "gpt-5"));
    HerdrClient hub;
    const HerdrAgent live = AgentRows::live("019a0000-0000-7000-8000-000000000001");
    HubSources::setCodexAgents(hub, {live});

    hub.select(live, true);
    EXPECT_EQ(hub.transcript(), messages({"live"}));
    EXPECT_EQ(hub.sessionDetails().model, "gpt-5");
    // Counted from here, so the test rests on one load per second and not on how many the
    // selection made.
    const auto loads = reader.calls().size();
    clock.advance(1s);
    EXPECT_EQ(reader.calls().size(), loads + 1);
    clock.advance(1s);
    EXPECT_EQ(reader.calls().size(), loads + 2);
    // A live conversation is looked up by its pane ID, without a reference kind.
    EXPECT_EQ(reader.calls().last(), (FakeConversationReader::Call{live.paneID, std::nullopt, "codex-live"}));
    EXPECT_TRUE(herdr.fake.calls().isEmpty());
}

TEST(HerdrClientSelection, SeenTimesAndTheRowThatOpens)
{
    ManualClock clock;
    NoHerdr noHerdr;
    FakeConversationReader reader;
    reader.answerAtOnce(conversation({}));
    HerdrClient hub;
    const QString thread = "019a0000-0000-7000-8000-000000000002";
    // The file name ends in the thread ID of the live row, so both rows stand for one
    // conversation. Opening the terminal row selects the live one, and the seen time goes to that
    // row alone.
    const HerdrAgent terminal = AgentRows::outside(50, "codex", "/c/rollout-2026-" + thread + ".jsonl");
    const HerdrAgent live = AgentRows::live(thread);
    const HerdrAgent a = pane("s", "1", "claude", "/c/a.jsonl", "t1");
    HubSources::setAgents(hub, {a});
    HubSources::setExternalAgents(hub, {terminal});
    HubSources::setCodexAgents(hub, {live});

    hub.select(a, false);  // a preview
    EXPECT_FALSE(hub.seenAt().contains(a.id()));
    // Moves the clock off its start, so that the seen time has to come from the moment of opening.
    clock.advance(1s);
    hub.select(terminal, true);
    EXPECT_EQ(hub.selectedID(), live.id());
    EXPECT_EQ(hub.seenAt().value(live.id()), clock.now());
    EXPECT_FALSE(hub.seenAt().contains(terminal.id()));
}

TEST(HerdrClientSelection, ReconcileSelection)
{
    ManualClock clock;
    HerdrOnPath herdr;
    FakeConversationReader reader;
    herdr.fake.setScenario({{readKey("s", "1"), textReply("one")}});
    HerdrClient hub;
    HerdrAgent claude = AgentRows::outside(60, "claude", "/c/first.jsonl");
    const HerdrAgent terminal = AgentRows::outside(61, "codex");
    HubSources::setExternalAgents(hub, {claude, terminal});

    // The selected outside agent's newer reference is followed at once.
    hub.select(claude, true);
    ASSERT_EQ(reader.calls().size(), 1);
    // The reader has not answered the first load; the changed reference starts a second without
    // waiting for it.
    claude.transcriptReference = "/c/second.jsonl";
    HubSources::setExternalAgents(hub, {claude, terminal});
    hub.reconcileSelection();
    ASSERT_EQ(reader.calls().size(), 2);
    EXPECT_EQ(reader.calls().last().reference, "/c/second.jsonl");

    // An outside Codex terminal with no conversation of its own, and one live conversation that takes
    // direct input: the live row is selected (and seen) in its place.
    hub.select(terminal, true);
    EXPECT_EQ(hub.selectedID(), terminal.id());
    const HerdrAgent live = AgentRows::live("019a0000-0000-7000-8000-000000000003");
    HubSources::setCodexAgents(hub, {live});
    hub.reconcileSelection();
    EXPECT_EQ(hub.selectedID(), live.id());
    EXPECT_TRUE(hub.seenAt().contains(live.id()));

    // A selected pane that is gone everywhere: the selection and what it showed are cleared, its reads
    // stop and its late conversation is dropped.
    const HerdrAgent a = pane("s", "1", "claude", "/c/a.jsonl", "t1");
    HubSources::setAgents(hub, {a});
    hub.select(a, true);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "one"; }));
    // Kept to address the pane's own load: the newest call, at index loads - 1, is answered after
    // the pane is gone.
    const int loads = int(reader.calls().size());
    HubSources::setAgents(hub, {});
    hub.reconcileSelection();
    EXPECT_EQ(hub.selectedID(), std::nullopt);
    EXPECT_EQ(hub.output(), "");
    EXPECT_EQ(hub.visibleOutput(), "");
    EXPECT_TRUE(hub.hasLoadedOutput());  // left as it was
    reader.answer(loads - 1, conversation({"late"}));
    clock.advance(3s);
    settle();
    // One check covers both leftovers: a late transcript, or a read beyond the first during three
    // further intervals.
    EXPECT_FALSE(!hub.transcript().isEmpty() || herdr.callsOf(paneRead("s", "1")) > 1);
}

TEST(HerdrClientSelection, AFollowThatCannotStartSaysSoAndStartsAgainOnTheNextSelection)
{
    ManualClock clock;
    FakeConversationReader reader;
    reader.answerAtOnce(conversation({"hi"}));
    HerdrClient hub;
    const HerdrAgent a = pane("s", "1", "claude", "/c/a.jsonl", "t1");
    HubSources::setAgents(hub, {a});
    {
        // PATH is restored at the end of this scope, after which HerdrOnPath can put the fake on
        // it.
        const NoHerdr none;
        hub.select(a, true);
        // The error is set within select itself, so nothing is waited for.
        EXPECT_EQ(hub.outputError(), "Herdr was not found. Install it or choose its executable below.");
    }

    HerdrOnPath herdr;
    herdr.fake.setScenario({{readKey("s", "1"), textReply("one")}});
    // The same agent is already selected, but no follow is running, so this select starts one;
    // after its first good read the error is gone.
    hub.select(a, true);
    ASSERT_TRUE(waitUntil([&] { return hub.output() == "one"; }));
    EXPECT_EQ(hub.outputError(), std::nullopt);
}
