#include "support/FakeSsh.h"
#include "support/TerminalTestKit.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace TerminalTestKit;

namespace {

// A scenario key as well as an argument list: callsOf() gets it split at blanks, so no single
// argument may contain one.
const QString kAgentList = "--session main agent list";

// Counts through Linux's /proc. The links of pipes and sockets there lead to no path in the file
// system, and Qt lists such entries only with QDir::System.
qsizetype openDescriptors() { return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size(); }

// The bytes travel as Base64, because a JSON string cannot carry raw bytes: "a" becomes "YQ==".
QJsonObject inputMessage(const QByteArray& bytes) { return {{"type", "terminal.input"}, {"bytes", QString::fromLatin1(bytes.toBase64())}}; }

} // namespace

// One connection gets each kind of input in turn. The records are compared as a whole list, so the
// order counts and anything that should have been refused would show up as an extra record.
TEST(TerminalSession, ConnectsAndWritesWhatTheUserDoesAsRecords)
{
    Fixture f;
    f.open(paneAgent());
    f.watch();
    QJsonObject stream = controlStream(frameRecord("\x1b[1mhello\x1b[0m"));
    stream.insert("ignoreTerm", true);  // so that it reads the release that comes just before SIGTERM
    f.herdr.fake.setScenario({{kAgentList, reply(agentList({"p1"}))}, {kControl, stream}});
    f.session->send("early");  // before the first frame: not sent
    f.session->start();
    ASSERT_TRUE(waitUntil([&] { return f.session->connected(); }));
    // The exact list also shows that no status is announced twice on the way.
    EXPECT_EQ(f.statuses, (QStringList{"Connecting…", "Connecting to this computer…", "Connected · type directly below"}));

    f.session->send("a");
    // Goes through the view and not straight to the session, so it covers the path from a key
    // press to the bytes of the Up key.
    QTest::keyClick(f.view.get(), Qt::Key_Up);
    // Neither 0 nor 1001 columns is accepted, and 100 by 30 changes nothing; of the four sizes
    // just 120 by 40 becomes a record.
    f.session->resize(0, 30);
    f.session->resize(1001, 30);
    f.session->resize(100, 30);  // the stored size
    f.session->resize(120, 40);
    // The caller gives a direction alone; the session adds the 12 lines found in the record.
    f.session->scroll("up");
    // Column 3, row 4, modifiers 6. The button is not passed; the record says "left".
    f.session->mouse("down", 3, 4, 6);
    f.session->paste("hi");
    // The text contains the sequence that ends a bracketed paste. Sent on, it would close the
    // paste early and the "y" after it would count as typed input, so the whole paste is refused.
    f.session->paste("x\x1b[201~y");
    EXPECT_EQ(f.session->status(), "Clipboard contains a terminal paste delimiter. Paste plain text instead.");
    // The brackets ESC [200~ and ESC [201~ take 6 bytes each, 12 together: 999,989 letters make
    // 1,000,001 bytes.
    f.session->paste(QString(1'000'000 - 12 + 1, 'z'));  // 1,000,001 bytes once bracketed
    EXPECT_EQ(f.session->status(), "The clipboard text is too large to paste. Paste at most 1,000,000 bytes at a time.");
    // 999,988 letters plus 12 bytes are 1,000,000, the largest paste that is accepted.
    f.session->paste(QString(1'000'000 - 12, 'z'));  // exactly the limit: one record
    // An opening delimiter inside the text cannot end the paste, so it goes through unchanged.
    f.session->paste("only \x1b[200~ opens");
    // Eight of the calls above lead to a record. They have to arrive before stop(), which adds the
    // release as the ninth.
    ASSERT_TRUE(f.waitForRecords(8));  // a large write may still wait for the pipe
    f.session->stop();

    ASSERT_TRUE(f.waitForRecords(9));
    // Missing on purpose: "early", three of the four sizes, and the two refused pastes.
    const QList<QJsonObject> expected{
        inputMessage("a"),
        inputMessage("\x1b[A"),
        {{"type", "terminal.resize"}, {"cols", 120}, {"rows", 40}},
        {{"type", "terminal.scroll"}, {"direction", "up"}, {"lines", 12}},
        {{"type", "terminal.mouse"}, {"action", "down"}, {"button", "left"}, {"column", 3}, {"row", 4}, {"modifiers", 6}},
        inputMessage("\x1b[200~hi\x1b[201~"),
        inputMessage("\x1b[200~" + QByteArray(1'000'000 - 12, 'z') + "\x1b[201~"),
        inputMessage("\x1b[200~only \x1b[200~ opens\x1b[201~"),
        {{"type", "terminal.release"}},
    };
    EXPECT_EQ(f.records(), expected);
    EXPECT_FALSE(f.session->connected());
    // The size survives the end of the connection.
    EXPECT_EQ(f.session->columns(), 120);
    // A refused paste or size must not cost the connection: one control stream served the whole
    // test.
    EXPECT_EQ(f.herdr.callsOf(kControl.split(' ')), 1);
}

TEST(TerminalSession, RefusesAgentsWithoutAControllableTerminalBeforeAnyCommandLine)
{
    struct Row {
        const char* name;
        HerdrAgent agent;
    };
    // The first two have no id to connect to. "-x" would be taken for an option if it were put on
    // a command line. The last two agents are not in a pane.
    const Row rows[] = {
        {"no terminal id", AgentRows::pane("main", "p1")},
        {"empty terminal id", AgentRows::pane("main", "p1", "claude", std::nullopt, "")},
        {"terminal id like an option", AgentRows::pane("main", "p1", "claude", std::nullopt, "-x")},
        {"outside terminal", AgentRows::outside(4242)},
        {"live Codex conversation", AgentRows::live("thread-1")},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.open(row.agent).start();
        EXPECT_EQ(f.session->status(), "No controllable terminal is linked. Rechecking connection…") << row.name;
        // Lets the recheck come due as well, so the check below covers the start and the retry.
        f.clock.advance(std::chrono::seconds(4));
        // Nothing can be waited for when nothing should happen, so pending work gets its chance to
        // run before the empty call list is checked.
        settle();
        EXPECT_TRUE(f.herdr.fake.calls().isEmpty()) << row.name;
        EXPECT_FALSE(f.session->running()) << row.name;
    }
}

TEST(TerminalSession, AnAgentGoneFromItsPaneIsRecheckedAtTheInterval)
{
    Fixture f;
    // The list itself succeeds but names p2 alone, so the session has to notice that its own agent
    // is missing.
    f.herdr.fake.setScenario({{kAgentList, reply(agentList({"p2"}))}});
    f.open(paneAgent()).start();
    const QString gone = "The original agent is no longer in this terminal. Reopen it from Your agents. Rechecking connection…";
    ASSERT_TRUE(waitUntil([&] { return f.session->status() == gone; }));
    EXPECT_EQ(f.herdr.callsOf(kAgentList.split(' ')), 1);
    // One millisecond short of four seconds: no second list yet. The single millisecond further
    // down completes the interval and brings it.
    f.clock.advance(std::chrono::milliseconds(3999));
    settle();
    EXPECT_EQ(f.herdr.callsOf(kAgentList.split(' ')), 1);
    f.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(f.herdr.fake.waitForCalls(2));
    // The second answer is the same, so once it has been handled the status has to be unchanged.
    settle();
    EXPECT_EQ(f.session->status(), gone);
}

TEST(TerminalSession, AnEndedChildShowsItsErrorsAndIsReplacedAtTheInterval)
{
    Fixture f;
    f.open(paneAgent());
    f.watch();
    // Taken after the window is open but before any child runs, so that a difference at the end
    // can only come from what the session did.
    const qsizetype descriptors = openDescriptors();
    const QByteArray errors = "\n  " + QByteArray(19'998, 'e');  // 20,000 bytes, blanks first
    // Each launch of the control stream takes the next entry: one fails with error text, one ends
    // quietly with exit code 0, one stays connected.
    f.herdr.fake.setScenario({{kAgentList, reply(agentList({"p1"}))},
                              {kControl, sequence({QJsonObject{{"stdout", QString::fromLatin1(frameRecord("x"))},
                                                               {"stderr", QString::fromLatin1(errors)},
                                                               {"exit", 1}},
                                                   QJsonObject{{"exit", 0}},
                                                   controlStream(frameRecord("y"))})}});
    f.session->start();
    // The error text is cut to its first 16,000 characters and trimmed afterwards: less the line
    // feed and two blanks, 15,997 letters remain. Trimming first, or keeping the end instead of
    // the start, would leave 16,000.
    const QString first = QString(16'000 - 3, 'e') + " Reconnecting to the same terminal…";
    ASSERT_TRUE(waitUntil([&] { return f.session->status() == first; }));
    EXPECT_FALSE(f.session->connected());
    // Between two children the session is not running; the next one starts when the interval is
    // over.
    EXPECT_FALSE(f.session->running());

    f.clock.advance(std::chrono::seconds(4));
    // The second child wrote no error text, so a general sentence takes its place.
    ASSERT_TRUE(waitUntil([&] { return f.session->status() == "Connection interrupted. Reconnecting to the same terminal…"; }));
    f.clock.advance(std::chrono::seconds(4));
    ASSERT_TRUE(waitUntil([&] { return f.session->connected(); }));
    // One launch for each entry of the sequence, with no extra attempt in between.
    EXPECT_TRUE(waitUntil([&] { return f.herdr.callsOf(kControl.split(' ')) == 3; }));
    f.session->stop();
    // The pipes belong to the children, so the descriptors are counted after the last child object
    // has gone.
    EXPECT_TRUE(waitUntil([] { return platform::StreamingProcess::liveCount() == 0; }));
    settle();
    EXPECT_EQ(openDescriptors(), descriptors);  // no pipe of an ended child is left open
}

TEST(TerminalSession, ASizeChosenWhileNotConnectedGoesOnTheNextCommandLine)
{
    Fixture f;
    // The scenario has no control stream for the default size, so connecting at all shows that the
    // new size was on the command line.
    const QString control = "--session main terminal session control tp1 --cols 120 --rows 40";
    f.herdr.fake.setScenario({{kAgentList, reply(agentList({"p1"}))}, {control, controlStream(frameRecord("$"))}});
    f.open(paneAgent());
    // There is no child to write a record to yet; the size is kept for the launch.
    f.session->resize(120, 40);
    f.session->start();
    ASSERT_TRUE(waitUntil([&] { return f.session->connected(); }));
    f.session->resize(120, 40);  // the stored size: no record
    // A marker: had the repeated size been written, it would be the first record instead of this
    // one.
    f.session->scroll("down");
    ASSERT_TRUE(f.waitForRecords(1));
    EXPECT_EQ(f.records().front().value("type"), "terminal.scroll");
}

TEST(TerminalSession, ABadOrClosingRecordDropsTheConnection)
{
    struct Row {
        QByteArray output;
        QString status;
    };
    // The first row is valid JSON but not an object. The second gives its own reason, which
    // becomes the status word for word. The third is an unknown type after a good frame, so even a
    // working connection is dropped.
    const Row rows[] = {
        {"[1]\n", "Invalid terminal stream record."},
        {R"({"type":"terminal.closed","reason":"Pane closed."})" "\n", "Pane closed."},
        {frameRecord("ok") + R"({"type":"terminal.resized"})" "\n", "Unsupported terminal stream. Update Herdr on this machine."},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.herdr.fake.setScenario({{kAgentList, reply(agentList({"p1"}))}, {kControl, controlStream(row.output)}});
        f.open(paneAgent()).start();
        // The whole status is compared: unlike after an ended child, no sentence about
        // reconnecting follows.
        ASSERT_TRUE(waitUntil([&] { return f.session->status() == row.status; })) << row.status.toStdString();
        EXPECT_FALSE(f.session->connected());
        EXPECT_FALSE(f.session->running());
        // The session lets go at once, while the child may take a moment longer to end.
        EXPECT_TRUE(waitUntil([] { return platform::StreamingProcess::liveCount() == 0; }));
    }
}

TEST(TerminalSession, AFailedWriteEndsTheConnectionWithoutRetrying)
{
    Fixture f;
    // The child sends a frame, closes its input and stays alive. The fault can thus only show in
    // the write and not as an ended process.
    f.herdr.fake.setScenario({{kAgentList, reply(agentList({"p1"}))},
                              {kControl, QJsonObject{{"stdout", QString::fromLatin1(frameRecord("$"))},
                                                     {"closeInput", true},
                                                     {"hang", true}}}});
    f.open(paneAgent()).start();
    ASSERT_TRUE(waitUntil([&] { return f.session->connected(); }));
    f.session->send("typed");  // the reader is gone: the write fails instead of ending this process
    ASSERT_TRUE(waitUntil([&] {
        // After a failed write nobody can tell how much arrived, and sending it again could type
        // it twice.
        return f.session->status() == "Could not confirm terminal input. Input was not retried.";
    }));
    EXPECT_FALSE(f.session->connected());
    EXPECT_FALSE(f.session->running());
}

TEST(TerminalSession, StopWhileTheAgentListIsAwaitedLaunchesNothing)
{
    Fixture f;
    // A path both sides watch: the reply to the agent list is held back until the test calls
    // release().
    const QString gatePath = gate("agents");
    f.herdr.fake.setScenario({{kAgentList, held(reply(agentList({"p1"})), gatePath)}, {kControl, controlStream({})}});
    f.open(paneAgent()).start();
    // Makes sure the list is really under way; stopping earlier would test a session that had
    // launched nothing at all.
    ASSERT_TRUE(waitUntil([&] { return isHeld(gatePath); }));
    f.session->stop();
    release(gatePath);
    f.clock.advance(platform::ProcessRunner::gracePeriod);  // the cancelled list ends
    settle();
    // The stream has a reply in the scenario, so a launch would be recorded here if the late list
    // were still acted on.
    EXPECT_EQ(f.herdr.callsOf(kControl.split(' ')), 0);
    EXPECT_EQ(platform::StreamingProcess::liveCount(), 0);
    // Stopping sets no status of its own, so the last text stays.
    EXPECT_EQ(f.session->status(), "Connecting…");
}

TEST(TerminalSession, AnAgentOnASavedMachineIsReachedThroughSsh)
{
    FakeSsh ssh;
    const HerdrMachine box{"m1", "Box m1", "me@mini", "default", true};
    TerminalSessionSettings settings;
    settings.ssh = ssh.system();
    Fixture f;
    HerdrAgent agent = paneAgent();
    agent.machine = box;
    agent.session = "default";
    // What herdr reports as its saved machines. The fields repeat those of box, because the
    // session compares them with the machine the agent was opened with.
    const QJsonObject machines{{"stdout", QJsonArray{QJsonObject{{"id", box.id}, {"label", box.label}, {"target", box.target},
                                                                 {"session", box.session}, {"enabled", true}}}}};
    // The agent list is asked of the local program with --machine, while the stream command has no
    // such option: it runs on the machine itself, through ssh.
    f.herdr.fake.setScenario({{"machine list --json", machines},
                              {"--machine m1 agent list", reply(agentList({"p1"}))},
                              {"--session default terminal session control tp1 --cols 100 --rows 30",
                               controlStream(frameRecord("remote"))}});
    // A pointer, because the test opens three sessions one after another and has to move on to the
    // new one each time.
    TerminalSession* remote = &f.open(agent, settings);
    remote->start();
    ASSERT_TRUE(waitUntil([&] { return remote->connected(); }));
    remote->scroll("down");
    ASSERT_TRUE(f.waitForRecords(1));
    remote->stop();
    EXPECT_EQ(f.records().front(), (QJsonObject{{"type", "terminal.scroll"}, {"direction", "down"}, {"lines", 12}}));
    ASSERT_FALSE(ssh.calls().isEmpty());
    EXPECT_TRUE(ssh.calls().front().value("program").toString().endsWith("ssh"));

    // The machine changed since the window opened.
    agent.machine->label = "Old name";
    // Only the label differs from the saved machine, and that is enough to refuse the connection.
    remote = &f.open(agent, settings);
    remote->start();
    ASSERT_TRUE(waitUntil([&] {
        return remote->status() == "The saved SSH machine changed or is disabled. Rechecking connection…";
    }));
    remote->stop();

    // Once Herdr has reached the machine, the stream runs through what it keeps on this computer (its
    // cached path, the connection it shares), read when the stream starts.
    ssh.remember(box, f.herdr.fake.program());
    agent.machine = box;
    remote = &f.open(agent, settings);
    remote->start();
    ASSERT_TRUE(waitUntil([&] { return remote->connected(); }));
    remote->stop();
    // The last ssh call belongs to the third session, the one started after the machine was
    // remembered.
    const QStringList stream = ssh.arguments().last();
    // ssh may use a shared connection that exists but must not become the master of a new one.
    EXPECT_TRUE(stream.contains("ControlMaster=no"));
    // The last argument is the command for the remote shell. It begins with the remembered path,
    // and each word is quoted by itself, so a blank in the path would not split it.
    EXPECT_TRUE(stream.last().startsWith("/bin/sh -c 'exec \"" + f.herdr.fake.program() + "\" \"--session\" \"default\""))
        << stream.last().toStdString();
}

// Herdr's own terminal answers the pane's queries; the window's emulator must not answer them a second
// time into the agent's input. Only what the user does is written.
TEST(TerminalSession, QueriesInTheStreamAreNotAnsweredIntoThePane)
{
    Fixture f;
    f.open(paneAgent());
    f.watch();
    // Requests a terminal normally answers, such as the cursor position, the device attributes and
    // the state of a mode. On its own the emulator does answer the first one.
    const QByteArray queries = "\x1b[6n\x1b[5n\x1b[c\x1b[>c\x1b[?6n\x1b[?1$p\x1bP$qm\x1b\\";
    // The queries come in the first frame and again in a later one, so both the connecting and the
    // connected state are covered.
    QJsonObject stream = controlStream(frameRecord("one" + queries) + frameRecord(queries + "two"));
    stream.insert("ignoreTerm", true);
    f.herdr.fake.setScenario({{kAgentList, reply(agentList({"p1"}))}, {kControl, stream}});
    f.session->start();
    ASSERT_TRUE(waitUntil([&] { return f.session->connected(); }));
    // A marker record: an answer written to the pane would stand beside it in the list compared at
    // the end.
    f.session->send("a");
    ASSERT_TRUE(f.waitForRecords(1));
    f.session->stop();
    ASSERT_TRUE(f.waitForRecords(2));
    EXPECT_EQ(f.records(), (QList<QJsonObject>{inputMessage("a"), {{"type", "terminal.release"}}}));
}
