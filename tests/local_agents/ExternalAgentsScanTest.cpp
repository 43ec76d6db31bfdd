/*
 * Runs ExternalAgents::scan over a made-up proc tree and checks which processes become rows and
 * what those rows say. AgentTree writes the process files, optionsFor points a scan at their
 * table, pass waits for the result and unwraps it, and rowOf and pids pick out what the assertions
 * compare. A session file has to be written after its process is added, because startMillis reads
 * the start time back from the tree. Other tests call the parsers directly or let a fake ps take
 * the table's place.
 */
#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"

#include "ConversationFixtures.h"
#include "support/AwaitTask.h"
#include "support/ProcFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ConversationFixtures;

namespace {

// Packs a terminal number the way the tty field of a proc stat file holds it: major number 136
// above an eight-bit minor. pts(3) is 136 * 256 + 3 = 34819 and shows as pts/3. Keep n below 256,
// or it spills into the major number.
constexpr quint32 pts(quint32 n) { return (136u << 8) | n; }

// Processes of the current user in a fixture tree, each with its argument list and open files.
class AgentTree {
public:
    // A process started `second` seconds after boot, in `state` ("S" sleeping, "T" stopped); `words` become
    // its argument list.
    void add(int pid, const QByteArray& comm, const QStringList& words, quint32 tty, int parent,
             const QString& exe = {}, int second = 5, char state = 'S')
    {
        // Start times are stored in clock ticks, 100 to the second, so the default second 5 is
        // written as 500. The owner is the user running the test, since a scan leaves out
        // processes of other users.
        proc.add(pid, comm, ::getuid(), state, tty, second * 100, exe, parent);
        // The words are parted by NUL bytes and closed by one, as the kernel writes cmdline. An
        // empty list still leaves a single NUL, a file that holds no words.
        proc.write(pid, "cmdline", words.join(QChar(0)).toUtf8() + QByteArray(1, '\0'));
    }
    void cwd(int pid, const QString& folder) { proc.link(pid, "cwd", folder); }
    // Open for writing (O_WRONLY | O_APPEND).
    void writing(int pid, int fd, const QString& path)
    {
        proc.link(pid, "fd/" + QString::number(fd), path);
        // The link under fd tells which file is open but not how. The access mode stands in the
        // octal flags of the fdinfo entry with the same number, so the two have to be written as a
        // pair.
        proc.write(pid, "fdinfo/" + QString::number(fd), "pos:\t0\nflags:\t02001\n");
    }
    // Removing stat is enough to make the process count as exited; its cmdline and links stay
    // behind.
    void gone(int pid) { QFile::remove(TestEnvironment::path("proc/" + QString::number(pid) + "/stat")); }

    // The table as text, which tests parse for start times or hand back to a scan as its table. An
    // unreadable table gives an empty string.
    [[nodiscard]] QString text() const { return NativeProcesses::table(table).value_or(QString()); }

    // Has to stay above table: members are initialised in the order they are declared, and table
    // is built by calling this one.
    ProcFixture proc;
    platform::ProcessTable table = proc.table();
};

ExternalAgents::ScanOptions optionsFor(const AgentTree& tree)
{
    ExternalAgents::ScanOptions options;
    // Only a pointer is kept, so the tree has to outlive the scan that uses these options.
    options.source = &tree.table;
    options.printCounts = false;
    return options;
}

// A failed scan is recorded as a test failure but still returns an empty list, so the caller runs
// on. That is why tests check the count, the pids or the row they found before they read its
// fields.
QList<HerdrAgent> pass(ExternalAgents::ScanOptions options)
{
    auto result = AwaitTask::result(ExternalAgents::scan(std::move(options)));
    EXPECT_TRUE(result && result->ok()) << (result && !result->ok() ? result->error().toStdString() : "");
    return result && result->ok() ? result->value() : QList<HerdrAgent>{};
}

QList<HerdrAgent> scan(const AgentTree& tree) { return pass(optionsFor(tree)); }

std::optional<HerdrAgent> rowOf(const QList<HerdrAgent>& rows, int pid)
{
    for (const HerdrAgent& row : rows) {
        if (row.externalProcess && row.externalProcess->pid == pid) {
            return row;
        }
    }
    return std::nullopt;
}

// Keeps the order of the rows, so comparing with a list also checks the order in which the scan
// returns them. It reads externalProcess without a check and so expects rows that come from a
// scan.
QStringList pids(const QList<HerdrAgent>& rows)
{
    QStringList result;
    for (const HerdrAgent& row : rows) {
        result << QString::number(row.externalProcess->pid);
    }
    return result;
}

QString claudeSessionFile(int pid)
{
    // The name holds nothing but the pid, so a file left by an ended process can be met again by a
    // later one with the same pid. The pid and startedAt inside the file are what tell them apart.
    return qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/sessions/" + QString::number(pid) + ".json";
}

void writeSession(int pid, const QJsonObject& object)
{
    TestEnvironment::writeFile(claudeSessionFile(pid), QJsonDocument(object).toJson());
}

// The start time as the table reports it, in milliseconds but exact only to the second, because it
// goes through the printed start date. A pid that is not in the tree gives 0.
qint64 startMillis(const AgentTree& tree, int pid)
{
    const auto rows = ExternalAgents::processes(tree.text(), std::nullopt);
    for (const ExternalProcess& process : rows) {
        if (process.pid == pid) {
            return ExternalAgents::startDate(process.started).toMSecsSinceEpoch();
        }
    }
    return 0;
}

} // namespace

TEST(ExternalAgentsScan, WhichProcessesAreAgents)
{
    AgentTree tree;
    tree.add(600, "zsh", {"-zsh"}, pts(1), 1);
    // An agent's name is not enough: this argument, like --version and --help below, keeps the
    // process out of the rows.
    tree.add(601, "codex", {"codex", "app-server"}, pts(1), 600);
    // Here mcp-server is the value of --model, yet the process is still left out: the word counts
    // even when it is not the first argument.
    tree.add(602, "codex", {"codex", "--model", "mcp-server"}, pts(1), 600);
    tree.add(603, "claude", {"claude", "--version"}, pts(1), 600);
    tree.add(604, "gemini", {"gemini --help"}, pts(1), 600);  // one argument holding a blank still splits
    // These three have no terminal (tty 0). Only the exec run becomes a row; resume and a bare
    // codex are left out without one.
    tree.add(605, "codex", {"codex", "exec", "fix it"}, 0, 1);
    tree.add(606, "codex", {"codex", "resume"}, 0, 1);
    tree.add(607, "codex", {"codex"}, 0, 1);
    // Parent of the next two. 609 has the same provider as 608 and gets no row beside it, while
    // 610 has another provider and keeps its own.
    tree.add(608, "claude", {"claude"}, pts(2), 600);
    tree.add(609, "claude", {"claude", "--resume"}, pts(2), 608);  // a claude started by claude
    tree.add(610, "codex", {"codex"}, pts(2), 608);                // a codex started by claude
    tree.add(611, "claude.exe", {"claude.exe"}, pts(3), 600, "/opt/bin/claude.exe");
    tree.add(612, "aider", {}, pts(3), 600);                       // no readable arguments
    tree.add(613, "node", {"node", "claude"}, pts(3), 600);        // not named like an agent
    // Goes past AgentTree::add, which gives its processes the current user. Apart from the owner
    // this would be an ordinary claude in a terminal, so the owner alone keeps it out.
    tree.proc.add(614, "claude", ::getuid() + 1, 'S', pts(4), 500, {}, 1);  // another user's
    // The length is given because the literal holds a NUL; without it the array would end after
    // the e.
    tree.proc.write(614, "cmdline", QByteArray("claude\0", 7));

    const QList<HerdrAgent> rows = scan(tree);
    EXPECT_EQ(pids(rows), QStringList({"605", "608", "610", "611"}));
    const auto exe = rowOf(rows, 611);
    ASSERT_TRUE(exe);
    // The ending .exe is dropped to find the provider but stays in the name.
    EXPECT_EQ(exe->provider, "claude");
    EXPECT_EQ(exe->externalProcess->name(), "claude.exe");
}

TEST(ExternalAgentsScan, HerdrPanesAndHostApplications)
{
    AgentTree tree;
    tree.add(620, "ghostty", {"ghostty"}, 0, 1, "/Applications/Ghostty.app/Contents/MacOS/ghostty");
    tree.add(621, "herdr", {"herdr"}, pts(1), 620);
    tree.add(622, "claude", {"claude"}, pts(2), 621);
    tree.add(623, "zsh", {"zsh"}, pts(3), 620);
    tree.add(624, "codex", {"codex"}, pts(3), 623);
    tree.add(625, "codex", {"codex"}, pts(4), 1);

    const QList<HerdrAgent> rows = scan(tree);
    ASSERT_EQ(pids(rows), QStringList({"622", "624", "625"}));
    // Above 622 stand herdr and then ghostty. Having herdr among its ancestors makes the row owned
    // and leaves its host application empty, even though Ghostty is further up.
    EXPECT_TRUE(rows.at(0).herdrOwned);
    EXPECT_EQ(rows.at(0).externalProcess->hostApp, std::nullopt);
    EXPECT_FALSE(rows.at(1).herdrOwned);
    // Found through the shell in between: the parent of 624 is zsh, whose parent is ghostty. The
    // path of the executable is cut off after the .app folder.
    EXPECT_EQ(rows.at(1).externalProcess->hostApp, QString("/Applications/Ghostty.app"));
    EXPECT_EQ(rows.at(2).externalProcess->hostApp, std::nullopt);

    // The row's fixed fields.
    const HerdrAgent& codex = rows.at(2);
    // The pid alone could come back for a later process; joined with the start time it gives a
    // different id.
    EXPECT_EQ(codex.paneID, "625:" + codex.externalProcess->started);
    EXPECT_EQ(codex.session, "external");
    EXPECT_FALSE(codex.acceptsDirectInput);
    EXPECT_EQ(codex.terminalID, std::nullopt);
    EXPECT_EQ(codex.machine, std::nullopt);
    EXPECT_EQ(codex.state, "unknown");
}

TEST(ExternalAgentsScan, ConversationFilesAndFallbackTitles)
{
    AgentTree tree;
    const QString one = codexPath(codexID);
    const QString two = codexPath("019a2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5c");
    TestEnvironment::writeFile(one, "{}\n");
    TestEnvironment::writeFile(two, "{}\n");
    const QString claudeFile = claudePath();
    TestEnvironment::writeFile(claudeFile, QStringLiteral(R"({"type":"user","sessionId":"%1","message":{"role":"user","content":"Fix the login bug"}})")
                                               .arg(claudeID).toUtf8() + "\n");
    // The two files get different fixed times because the modification time of the conversation
    // file shows up as the row's since.
    setModified(one, 1'800'000'100);
    setModified(claudeFile, 1'800'000'200);

    tree.add(630, "codex", {"codex"}, pts(1), 1);  // two conversations open: neither is taken
    tree.cwd(630, "/work/api");
    tree.writing(630, 20, one);
    tree.writing(630, 21, two);
    tree.add(631, "codex", {"codex"}, pts(2), 1);  // the same file twice counts once
    tree.cwd(631, "/work/api");
    tree.writing(631, 20, one);
    tree.writing(631, 22, one);
    tree.add(632, "claude", {"claude"}, pts(3), 1);  // no working folder
    tree.add(633, "claude", {"claude"}, pts(4), 1);
    tree.cwd(633, "/work/p");
    tree.writing(633, 30, claudeFile);
    tree.add(634, "gemini", {"gemini"}, pts(5), 1);
    tree.cwd(634, "/");

    const QList<HerdrAgent> rows = scan(tree);
    ASSERT_EQ(pids(rows), QStringList({"630", "631", "632", "633", "634"}));
    EXPECT_EQ(rows.at(0).transcriptReference, std::nullopt);
    EXPECT_EQ(rows.at(0).title, "Codex · api");
    EXPECT_EQ(rows.at(0).context, "/work/api");
    EXPECT_EQ(rows.at(1).transcriptReference, one);
    // The reference came from an open file, so it is a path. One that comes from a Claude Code
    // session file has the kind id instead.
    EXPECT_EQ(rows.at(1).transcriptKind, QString("path"));
    EXPECT_EQ(rows.at(1).since, QDateTime::fromSecsSinceEpoch(1'800'000'100));
    EXPECT_EQ(rows.at(1).title, "Codex · api");  // titles are read for Claude Code only
    EXPECT_EQ(rows.at(2).context, "Project unavailable");
    // With no folder to name, the title falls back to the terminal.
    EXPECT_EQ(rows.at(2).title, "Claude · pts/3");
    EXPECT_EQ(rows.at(3).transcriptReference, claudeFile);
    EXPECT_EQ(rows.at(3).title, "Fix the login bug");
    EXPECT_EQ(rows.at(3).since, QDateTime::fromSecsSinceEpoch(1'800'000'200));
    // The root folder has no last part to show, so the slash itself is used.
    EXPECT_EQ(rows.at(4).title, "Gemini · /");
}

TEST(ExternalAgentsScan, ClaudeSessionFiles)
{
    AgentTree tree;
    const QString other = "5a1b2c3d-0000-4000-8000-00000000000a";
    for (int pid = 640; pid <= 645; ++pid) {
        // Six claude processes, on pts/1 to pts/6, that differ in nothing else that matters here,
        // so the session files alone explain why their rows differ.
        tree.add(pid, "claude", {"claude"}, pts(static_cast<quint32>(pid - 639)), 1);
    }
    // Writes a session file that fits its process except for startedAt, which is moved by offset
    // milliseconds. The fields in more go in last and replace a field of the same name.
    const auto session = [&](int pid, qint64 offset, const QJsonObject& more = {}) {
        QJsonObject object{{"pid", pid}, {"sessionId", other}, {"startedAt", double(startMillis(tree, pid) + offset)}};
        for (auto it = more.begin(); it != more.end(); ++it) {
            object.insert(it.key(), it.value());
        }
        writeSession(pid, object);
    };
    // When both dates are present statusUpdatedAt is used: since becomes 1'800'000'300 seconds,
    // not the 1 millisecond of updatedAt.
    session(640, 9'000, {{"status", "Waiting for input"}, {"statusUpdatedAt", 1'800'000'300'000.0}, {"updatedAt", 1.0}});
    // A start 9'999 ms too early still matches, one short of the 10'000 that rule out 644. With no
    // statusUpdatedAt, the date comes from updatedAt.
    session(641, -9'999, {{"status", "Running tool"}, {"updatedAt", 1'800'000'400'000.0}});
    // A statusUpdatedAt that is not a number gives no date at all; the usable updatedAt does not
    // step in for it.
    session(642, 0, {{"status", "done"}, {"statusUpdatedAt", "soon"}, {"updatedAt", 1'800'000'400'000.0}});
    // An empty status leaves the state unknown, but the file still matches and supplies the
    // conversation.
    session(643, 0, {{"status", ""}});
    session(644, 10'000, {{"status", "busy"}});  // 10 seconds apart: another process's leftover
    // The start time fits exactly, but the pid inside the file is not that of the process it is
    // named after, so the file is not used.
    writeSession(645, {{"pid", 999}, {"sessionId", other}, {"startedAt", double(startMillis(tree, 645))}, {"status", "busy"}});

    const QList<HerdrAgent> rows = scan(tree);
    ASSERT_EQ(rows.size(), 6);
    // A session file that matched gives its sessionId as the reference and id as the kind;
    // otherwise both stay empty.
    struct Expected {
        QString state;
        std::optional<QDateTime> since;
        bool matched;
    };
    const QList<Expected> expected = {
        {"blocked", QDateTime::fromSecsSinceEpoch(1'800'000'300), true},
        {"working", QDateTime::fromSecsSinceEpoch(1'800'000'400), true},
        {"idle", std::nullopt, true},
        {"unknown", std::nullopt, true},
        {"unknown", std::nullopt, false},
        {"unknown", std::nullopt, false},
    };
    // Rows come in pid order, so index i is process 640 + i and the trace tells which case failed.
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.at(i).state, expected.at(i).state);
        EXPECT_EQ(rows.at(i).since, expected.at(i).since);
        EXPECT_EQ(rows.at(i).transcriptReference, expected.at(i).matched ? std::optional<QString>(other) : std::nullopt);
        EXPECT_EQ(rows.at(i).transcriptKind, expected.at(i).matched ? std::optional<QString>("id") : std::nullopt);
    }
}

// An agent stopped in its terminal (Ctrl-Z) reads nothing, whatever its session file last said: its row
// says it is suspended. One that runs says what its file says.
TEST(ExternalAgentsScan, AnAgentStoppedInItsTerminalIsSuspended)
{
    AgentTree tree;
    tree.add(660, "claude", {"claude"}, pts(1), 1, {}, 5, 'T');
    tree.add(661, "codex", {"codex"}, pts(2), 1, {}, 5, 'T');
    tree.add(662, "claude", {"claude"}, pts(3), 1);
    // Both claude processes get the same status, so only the process state can make 660 suspended
    // and 662 blocked. The stopped codex has no session file and needs none. The two also share a
    // conversation, and the scan still returns both rows.
    for (const int pid : {660, 662}) {
        writeSession(pid, {{"pid", pid}, {"sessionId", claudeID}, {"startedAt", double(startMillis(tree, pid))},
                           {"status", "Waiting for input"}});
    }
    const QList<HerdrAgent> rows = scan(tree);
    ASSERT_EQ(pids(rows), QStringList({"660", "661", "662"}));
    EXPECT_EQ(rows.at(0).state, "suspended");
    EXPECT_EQ(rows.at(0).agentState(), AgentState::suspended);
    EXPECT_EQ(rows.at(0).transcriptReference, claudeID) << "its conversation is still its own";
    EXPECT_EQ(rows.at(1).state, "suspended");
    EXPECT_EQ(rows.at(2).state, "blocked");
}

TEST(ExternalAgentsScan, ProcessThatExitsDuringThePassIsLeftOut)
{
    AgentTree tree;
    tree.add(650, "codex", {"codex"}, pts(1), 1);
    tree.add(651, "codex", {"codex"}, pts(2), 1);
    ExternalAgents::ScanOptions options = optionsFor(tree);
    // The text is taken first and the stat file removed after, so 651 is listed but gone once the
    // scan looks closer. The other way round it would be missing from the list, and the test would
    // prove nothing about an exit during the pass.
    options.table = [&tree] {
        const QString text = tree.text();
        tree.gone(651);
        return std::optional<QString>(text);
    };
    EXPECT_EQ(pids(pass(options)), QStringList({"650"}));
}

// A pass called off says so by its kind; its sentence stays as it was.
TEST(ExternalAgentsScan, ACancelledPassFailsAsCancelled)
{
    AgentTree tree;
    tree.add(650, "codex", {"codex"}, pts(1), 1);
    const platform::CancelToken cancel = platform::Cancellation::create();
    // Cancelled before the scan starts, so the outcome does not hang on how fast a pass over one
    // process ends.
    cancel->cancel();
    const auto result = AwaitTask::result(ExternalAgents::scan(optionsFor(tree), cancel));
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(result->failure().kind, FailureKind::cancelled);
    EXPECT_EQ(result->error(), "The discovery pass was cancelled.");
}

TEST(ExternalAgentsScan, ParsingHelpers)
{
    EXPECT_EQ(ExternalAgents::claudeState("waiting for input"), "blocked");
    EXPECT_EQ(ExternalAgents::claudeState("needs approval"), "blocked");
    EXPECT_EQ(ExternalAgents::claudeState("running tool"), "working");
    EXPECT_EQ(ExternalAgents::claudeState("streaming"), "working");
    EXPECT_EQ(ExternalAgents::claudeState("done"), "idle");

    // Field output as lsof prints it: f starts a descriptor, a gives its access and n its name.
    // Descriptors 3 and 4 name the same file, which is listed once; the name under 5 holds no
    // conversation id and is left out.
    const auto files = ExternalAgents::openFiles(
        "fcwd\nn/work/a\nf3\nar\nn/h/" + claudeID + ".jsonl\nf4\naw\nn/h/" + claudeID + ".jsonl\nf5\nau\nn/h/notes.jsonl");
    EXPECT_EQ(files.cwd, "/work/a");
    EXPECT_EQ(files.transcripts, QStringList({"/h/" + claudeID + ".jsonl"}));
    // With no folder in the output, the cwd is the very text a row shows as its context.
    EXPECT_EQ(ExternalAgents::openFiles("").cwd, "Project unavailable");

    // Two entries share pid 1; the first one is kept.
    const QList<ExternalProcess> list = {{1, 0, "a", "x", "??", std::nullopt, 1}, {1, 0, "b", "y", "??", std::nullopt, 1}};
    EXPECT_EQ(ExternalAgents::table(list).value(1).started, "a");

    // Day and month may come in either order, and repeated blanks do not matter.
    EXPECT_EQ(ExternalAgents::startDate("Thu  Dec 3 09:34:10 2026"), QDateTime(QDate(2026, 12, 3), QTime(9, 34, 10)));
    EXPECT_EQ(ExternalAgents::startDate("Thu 3 Dec 09:34:10 2026"), QDateTime(QDate(2026, 12, 3), QTime(9, 34, 10)));
    EXPECT_FALSE(ExternalAgents::startDate("yesterday").isValid());

    // A slash at the end is passed over when the name is taken from the path.
    EXPECT_EQ((ExternalProcess{1, 0, "", "/usr/bin/codex/", "??", {}, {}}).name(), "codex");
    EXPECT_EQ((ExternalProcess{1, 0, "", "/opt/bin/claude.exe", "??", {}, {}}).provider(), QString("claude"));
    // A name that merely begins like an agent's has no provider.
    EXPECT_EQ((ExternalProcess{1, 0, "", "codex-helper", "??", {}, {}}).provider(), std::nullopt);
}

TEST(ExternalAgentsScan, SessionFileDatesPastAnyRealDateAreNoDate)
{
    const ExternalProcess process{4242, 1, "Mon Dec 14 09:34:10 2026", "claude", "pts/1", {}, {}};
    const qint64 started = ExternalAgents::startDate(process.started).toMSecsSinceEpoch();
    // The date is passed as text so that a case can write a number too large for qint64.
    const auto file = [&](const QString& updated) {
        return QStringLiteral(R"({"pid":4242,"sessionId":"%1","startedAt":%2,"status":"busy","statusUpdatedAt":%3})")
            .arg(claudeID)
            .arg(started)
            .arg(updated)
            .toUtf8();
    };
    // Shows first that this template is accepted and dated, so a missing date below can only come
    // from the number.
    const auto normal = ExternalAgents::claudeSession(file(QString::number(started + 5000)), process);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->state, "working");
    EXPECT_EQ(normal->since, QDateTime::fromMSecsSinceEpoch(started + 5000));
    // The first number is above the largest qint64, about 9.22e18, and the second far below the
    // smallest. Converting such a double to an integer is undefined in C++, so the range has to be
    // checked before the conversion. The session itself is still accepted.
    for (const QString& huge : {QStringLiteral("17657048657048550000"), QStringLiteral("-1e300")}) {
        const auto session = ExternalAgents::claudeSession(file(huge), process);
        ASSERT_TRUE(session) << huge.toStdString();
        EXPECT_EQ(session->since, std::nullopt) << huge.toStdString();
    }
}

TEST(ExternalAgentsScan, PsStandsInWhenTheTableCannotBeRead)
{
    AgentTree tree;
    tree.add(660, "codex", {"codex"}, pts(1), 1);
    const QString me = QString::number(::getuid());
    const QString scenario = TestEnvironment::path("ps.json");
    const QString log = TestEnvironment::path("ps.log");
    // Sets what the fake ps prints and the code it exits with. A later call overwrites the
    // scenario file and so replaces the earlier answer.
    const auto answer = [&](const QString& output, int exit) {
        const QJsonObject rule{{"argument", 0}, {"equals", "-axo"}, {"output", output}, {"exit", exit}};
        TestEnvironment::writeFile(scenario, QJsonDocument(QJsonObject{{"rules", QJsonArray{rule}}}).toJson());
    };
    ScopedEnvironment env;
    env.set("SKELBRUNE_FAKE_PS", scenario);
    env.set("SKELBRUNE_FAKE_PS_LOG", log);
    ExternalAgents::ScanOptions options = optionsFor(tree);
    // An empty result means the table could not be read, which is what sends the scan to ps.
    options.table = [] { return std::optional<QString>(); };
    options.ps = TestEnvironment::fake("fake-ps");

    // Taken from the fixture's table so that ps and the proc tree agree on when 660 started.
    const QString started = ExternalAgents::processes(tree.text(), std::nullopt).constFirst().started;
    // The columns are padded unevenly on purpose. The second process is a zombie (Z) without a
    // terminal (?) and gets no row although it is named claude.
    answer("  660     1 " + me + " Ss   pts/1    " + started + " codex\n  661 1 " + me + " Z ? " + started + " claude\n", 0);
    const QList<HerdrAgent> rows = pass(options);
    EXPECT_EQ(pids(rows), QStringList({"660"}));
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // Comparing the whole log also proves that ps ran only once. The equals sign after each column
    // name gives it an empty heading, and with all headings empty ps prints no header line.
    EXPECT_EQ(calls.readAll(), "[\"-axo\",\"pid=,ppid=,uid=,stat=,tty=,lstart=,comm=\"]\n");

    // With the table unreadable and ps failing too, the scan has to report an error; an empty list
    // would look as if no agents were running.
    answer("ps: cannot read", 1);
    const auto failed = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->ok());
}

// A late time sync steps the wall clock, and the kernel's boot time with it. Outside agents keep their
// ids (which key their drafts, links and titles) through the step and a restart, since start times count
// from the boot time first seen this boot; a Claude Code session file is still found for an agent started
// before the step and for one started after it. A new boot takes the kernel's boot time afresh.
TEST(ExternalAgentsScan, AWallClockStepKeepsEveryOutsideAgentsID)
{
    AgentTree tree;
    const QString root = TestEnvironment::path("proc");
    // btime is the boot time in seconds since the epoch and boot_id names the boot. Changing btime
    // under the same id is a clock step; a new id is a new boot.
    const auto boot = [&](const QByteArray& id, qint64 btime) {
        TestEnvironment::writeFile(root + "/sys/kernel/random/boot_id", id + "\n");
        TestEnvironment::writeFile(root + "/stat", "cpu  1 2 3\nbtime " + QByteArray::number(btime) + "\nprocesses 9\n");
    };
    const QString conversation = "5a1b2c3d-0000-4000-8000-00000000000a";
    const auto sessionAt = [&](int pid, qint64 wallSeconds) {
        writeSession(pid, {{"pid", pid}, {"sessionId", conversation}, {"startedAt", double(wallSeconds * 1000)}});
    };
    const auto idsOf = [](const QList<HerdrAgent>& rows) {
        QStringList ids;
        for (const HerdrAgent& row : rows) {
            ids << row.id();
        }
        return ids;
    };
    constexpr qint64 hour = 3600;
    boot("1b4e28ba-2fa1-11d2-883f-0016d3cca427", ProcFixture::kBoot);
    tree.add(670, "codex", {"codex"}, pts(1), 1);
    tree.add(671, "claude", {"claude"}, pts(2), 1);
    sessionAt(671, ProcFixture::kBoot + 5);
    const QStringList before = idsOf(scan(tree));
    ASSERT_EQ(before.size(), 2);

    // Same boot id, but the boot time is an hour later: the clock was stepped.
    boot("1b4e28ba-2fa1-11d2-883f-0016d3cca427", ProcFixture::kBoot + hour);
    tree.add(672, "claude", {"claude"}, pts(3), 1, {}, 2 * hour);
    // The session file holds wall clock time, which now runs an hour ahead: kBoot + 3 h. The scan
    // counts from the first boot time and puts the start of 672 at kBoot + 2 h, so matching the
    // two has to allow for the step.
    sessionAt(672, ProcFixture::kBoot + hour + 2 * hour);
    const QList<HerdrAgent> stepped = scan(tree);
    ASSERT_EQ(stepped.size(), 3);
    // Rows are in pid order, so the first two are still 670 and 671.
    EXPECT_EQ(idsOf(stepped).mid(0, 2), before);
    for (const int pid : {671, 672}) {
        EXPECT_EQ(rowOf(stepped, pid)->transcriptReference, std::optional<QString>(conversation)) << pid;
    }

    // A new table over the same tree has nothing the old one held in memory, so the first boot
    // time has to come from somewhere that outlasts the table.
    const platform::ProcessTable restarted = tree.proc.table();
    ExternalAgents::ScanOptions options = optionsFor(tree);
    options.source = &restarted;
    EXPECT_EQ(idsOf(pass(options)), idsOf(stepped)) << "after a restart";

    boot("9c5b94b1-35ad-49bb-b118-8e8fc24abf80", ProcFixture::kBoot + hour);
    const platform::ProcessTable rebooted = tree.proc.table();
    options.source = &rebooted;
    const QList<HerdrAgent> afresh = pass(options);
    ASSERT_EQ(afresh.size(), 3);
    const auto startOf = [](const HerdrAgent& row) {
        return ExternalAgents::startDate(row.externalProcess->started).toSecsSinceEpoch();
    };
    // The same five seconds after boot give kBoot + 5 before the new boot and kBoot + 3605 after
    // it.
    EXPECT_EQ(startOf(*rowOf(stepped, 670)), ProcFixture::kBoot + 5);
    EXPECT_EQ(startOf(*rowOf(afresh, 670)), ProcFixture::kBoot + hour + 5) << "a new boot counts from its own boot time";
}
