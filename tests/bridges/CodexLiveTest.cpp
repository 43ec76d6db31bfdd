/*
 * Checks the live-conversation listing and message queueing against a fake app server on the local
 * socket and a fake `codex` program on PATH. The row tests feed hand-built conversation objects
 * straight to CodexLive::agent, while most fixture tests register such objects with the server and
 * then compare the result with what the server or the program received. Queueing touches both
 * fakes: the conversation is looked up over the socket first, and the program runs only if it
 * takes input. The fake program gets its scenario and log file through environment variables, so
 * useFakeCodex() must come before the queue call that needs it. A handler set with server.on()
 * stays in force for later requests, so the order of steps within a test matters.
 */
#include "bridges/CodexLive.h"

#include "support/AgentRows.h"
#include "support/AwaitTask.h"
#include "support/CodexThreadIds.h"
#include "support/FakeCodexServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace CodexThreadIds;

namespace {

// The defaults make a conversation that gets a row. `extra` is applied after them and so replaces
// values, and `without` comes last, so a key named in both ends up absent. The "no status" case
// relies on this: an empty status is put in and then removed again, which leaves no such key at
// all.
QJsonObject thread(const QString& id, const QJsonObject& status, const QJsonObject& extra = {},
                   const QStringList& without = {})
{
    QJsonObject object{{"id", id}, {"cwd", "/work/project"}, {"name", "Fix the build"}, {"status", status},
                       {"canAcceptDirectInput", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    for (const QString& key : without) {
        object.remove(key);
    }
    return object;
}

// Undefined flags leave the activeFlags key out, which is a different input from an empty array;
// the table below checks both.
QJsonObject status(const QString& type, const QJsonValue& flags = QJsonValue::Undefined)
{
    QJsonObject object{{"type", type}};
    if (!flags.isUndefined()) {
        object.insert("activeFlags", flags);
    }
    return object;
}

// The row the server's conversation `thread(id, …)` should give.
HerdrAgent expectedRow(const QString& id, const QString& state, const QString& title = "Fix the build")
{
    // The remaining fields come from AgentRows::live. Tests compare whole rows, so a field that is
    // wrong there fails every expectation built from this helper.
    HerdrAgent row = AgentRows::live(id, true);
    row.title = title;
    row.state = state;
    return row;
}

class CodexLiveTest : public testing::Test {
protected:
    // The folder with the `codex` link becomes the whole PATH, so an installed Codex cannot be
    // picked up by accident. Calling this again within a test is fine: mkpath() accepts an
    // existing folder, QFile::link() merely returns false when the link is there, and the scenario
    // variable is overwritten.
    void useFakeCodex(const QByteArray& scenario = "ok")
    {
        const QString bin = TestEnvironment::path("bin");
        QDir().mkpath(bin);
        QFile::link(TestEnvironment::fake("fake-codex"), bin + "/codex");
        environment.set("PATH", bin);
        environment.set("SKELBRUNE_FAKE_CODEX_ARGS", arguments());
        environment.set("SKELBRUNE_FAKE_CODEX_QUEUE", QString::fromUtf8(scenario));
    }

    static QString arguments() { return TestEnvironment::path("queue-arguments.jsonl"); }

    // The argument lists the fake program was run with.
    static QList<QJsonArray> runs()
    {
        // The log holds one JSON array a line, the newest last. If the file cannot be opened, as
        // when the program was not run yet, the list is empty and no failure is raised.
        QFile file(arguments());
        QList<QJsonArray> result;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // Splitting after the final line break leaves an empty last piece, which is not a
                // run.
                if (!line.isEmpty()) {
                    result.append(QJsonDocument::fromJson(line).array());
                }
            }
        }
        return result;
    }

    // A wait that ends without a result becomes a failed Status reading "hung", so a stuck task
    // fails the expectation instead of reading an empty optional.
    Status queue(const QString& id, const QString& text)
    {
        return AwaitTask::result(CodexLive::queue(id, text, {})).value_or(Status(Failure{"", 0, "hung"}));
    }

    // Members are destroyed in reverse order, so the server goes before this guard does.
    ScopedEnvironment environment;
    FakeCodexServer server{CodexLocalServer::socketPath()};
};

TEST(CodexLiveRows, AConversationBecomesARowOnlyWhenItQualifies)
{
    // An empty `row` means the conversation must be left out. Flags matter only for "active": idle
    // with waitingOnApproval stays idle. Flags block only when the whole list is texts and one of
    // them speaks of approval or user input, in any case; ["waitingOnApproval", 3] holds a number,
    // so the list is disregarded and the state is "working". A systemError keeps its row as
    // "unknown", while an unlisted status type removes the row.
    const struct {
        const char* name;
        QJsonObject thread;
        std::optional<HerdrAgent> row;
    } cases[] = {
        {"idle", thread(U1, status("idle", QJsonArray{"waitingOnApproval"})), expectedRow(U1, "idle")},
        {"active, no flags", thread(U1, status("active")), expectedRow(U1, "working")},
        {"active, empty flags", thread(U1, status("active", QJsonArray{})), expectedRow(U1, "working")},
        {"active, waiting on approval", thread(U1, status("active", QJsonArray{"waitingOnApproval"})), expectedRow(U1, "blocked")},
        {"active, user INPUT in capitals", thread(U1, status("active", QJsonArray{"other", "USER_INPUT"})), expectedRow(U1, "blocked")},
        {"active, flags not all texts", thread(U1, status("active", QJsonArray{"waitingOnApproval", 3})), expectedRow(U1, "working")},
        {"active, unrelated flag", thread(U1, status("active", QJsonArray{"streaming"})), expectedRow(U1, "working")},
        {"system error", thread(U1, status("systemError")), expectedRow(U1, "unknown")},
        {"other status type", thread(U1, status("notLoaded")), std::nullopt},
        {"status type not a text", thread(U1, QJsonObject{{"type", 1}}), std::nullopt},
        {"no status", thread(U1, {}, {}, {"status"}), std::nullopt},
        {"sub-agent", thread(U1, status("idle"), {{"parentThreadId", U2}}), std::nullopt},
        {"null parent", thread(U1, status("idle"), {{"parentThreadId", QJsonValue::Null}}), expectedRow(U1, "idle")},
        {"ephemeral helper", thread(U1, status("idle"), {{"ephemeral", true}}), std::nullopt},
        {"not ephemeral", thread(U1, status("idle"), {{"ephemeral", false}}), expectedRow(U1, "idle")},
        {"id not a UUID", thread("thread-1", status("idle")), std::nullopt},
        {"no working folder", thread(U1, status("idle"), {}, {"cwd"}), std::nullopt},
        {"blank name", thread(U1, status("idle"), {{"name", " \n "}}), expectedRow(U1, "idle", "Codex · e82c3301")},
        {"name with spaces around", thread(U1, status("idle"), {{"name", "  Tidy up\n"}}), expectedRow(U1, "idle", "Tidy up")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing with an optional covers both outcomes: the absence of a row and its exact
        // content.
        EXPECT_EQ(CodexLive::agent(c.thread), c.row);
    }

    // The text "yes" is not a JSON true, so the conversation keeps its row but is marked as not
    // taking direct input.
    HerdrAgent noDirectInput = expectedRow(U1, "idle");
    noDirectInput.acceptsDirectInput = false;
    EXPECT_EQ(CodexLive::agent(thread(U1, status("idle"), {{"canAcceptDirectInput", "yes"}})), noDirectInput);
}

// Codex's ids begin with their creation time: two untitled conversations started a second apart share
// their first eight digits, and are told apart by their last, random ones.
TEST(CodexLiveRows, UntitledConversationsStartedASecondApartReadDifferently)
{
    const QString first = "019b2ad2-8b80-77c1-98e1-4e8ae0655ea5";
    const QString second = "019b2ad2-8f68-73a9-b47e-0d5a0993e258";
    // A null name leads to the built title, just as a blank one does. The arrow needs agent() to
    // return a row, which holds here because both ids are UUIDs and the status is idle.
    const auto title = [](const QString& id) { return CodexLive::agent(thread(id, status("idle"), {{"name", QJsonValue::Null}}))->title; };
    EXPECT_EQ(title(first), "Codex · e0655ea5");
    EXPECT_EQ(title(second), "Codex · 0993e258");
}

TEST_F(CodexLiveTest, ListShowsEveryPageOfLoadedTopLevelConversationsInOrder)
{
    // One id a page forces the cursor loop: three loaded conversations take three list requests.
    // The sub-agent is read as well, since its parent shows only in the thread/read reply. The
    // conversation added with `false` is not among the loaded ones and is never asked for.
    server.setPageSize(1);
    server.addThread(thread(U2, status("active")));
    server.addThread(thread(U3, status("idle"), {{"parentThreadId", U2}}));
    server.addThread(thread(U1, status("idle")));
    server.addThread(thread("9a8b7c6d-0000-4000-8000-000000000009", status("idle")), false);

    const auto rows = AwaitTask::result(CodexLive::list({}));
    // On failure `rows` may be empty or may hold an error, so the message checks which before
    // reading it.
    ASSERT_TRUE(rows && rows->ok()) << (rows && !rows->ok() ? rows->error().toStdString() : "");
    // Rows keep the server's order, U2 before U1, with the sub-agent between them dropped.
    EXPECT_EQ(rows->value(), QList<HerdrAgent>({expectedRow(U2, "working"), expectedRow(U1, "idle")}));
    EXPECT_EQ(server.methods(), QStringList({"initialize", "initialized", "thread/loaded/list", "thread/loaded/list",
                                             "thread/loaded/list", "thread/read", "thread/read", "thread/read"}));
    // Messages 0 and 1 belong to the opening, so 2 is the first page, without a cursor key, and 3
    // passes on cursor "1". Message 5 is the first read after the three pages.
    const QList<QJsonObject> messages = server.messages();
    EXPECT_EQ(messages[2].value("params").toObject(), QJsonObject({{"limit", 100}}));
    EXPECT_EQ(messages[3].value("params").toObject(), QJsonObject({{"limit", 100}, {"cursor", "1"}}));
    EXPECT_EQ(messages[5].value("params").toObject(), QJsonObject({{"threadId", U2}, {"includeTurns", false}}));
}

// One conversation the server will not read, and its ephemeral helper, leave the others listed.
TEST_F(CodexLiveTest, AConversationThatCannotBeReadLeavesTheOthersListed)
{
    server.addThread(thread(U1, status("idle")));
    server.addThread(thread(U2, status("active"), {{"ephemeral", true}}));
    server.addThread(thread(U3, status("idle")));
    // The outcome is fixed by id: U1 gets an error reply, U2 comes back ephemeral and U3 as a
    // plain idle conversation, whatever was registered above.
    server.on("thread/read", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        const QString id = request.value("params").toObject().value("threadId").toString();
        if (id == U1) {
            peer.fail(request.value("id"), "no rollout found for thread id " + U1);
        } else {
            peer.reply(request.value("id"), {{"thread", thread(id, status("idle"), {{"ephemeral", id == U2}})}});
        }
    });
    const auto rows = AwaitTask::result(CodexLive::list({}));
    ASSERT_TRUE(rows && rows->ok()) << (rows && !rows->ok() ? rows->error().toStdString() : "");
    // A failed read costs just that one conversation. An answer about a different conversation is
    // another matter and fails the whole listing, as the next test shows.
    EXPECT_EQ(rows->value(), QList<HerdrAgent>({expectedRow(U3, "idle")}));
}

TEST_F(CodexLiveTest, ListFailsWholeOnAForeignConversationOrABadPage)
{
    // One bad entry spoils the page: in the first case U1 is a valid id, yet no row is returned
    // for it.
    const struct {
        const char* name;
        FakeCodexServer::Handler loaded;
        QString failure;
    } cases[] = {
        {"a loaded id that is not a UUID", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
             peer.reply(request.value("id"), {{"data", QJsonArray{U1, "not-a-uuid"}}});
         }, "Unsupported Codex live-session response."},
        {"data that is not an array", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
             peer.reply(request.value("id"), {{"data", U1}});
         }, "Unsupported Codex live-session response."},
        {"a repeated cursor", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
             // Page two hands back the cursor that was just used. Without the repeat check the
             // client would ask for the same page again.
             peer.reply(request.value("id"), {{"data", QJsonArray{U1}}, {"nextCursor", "same"}});
         }, "Codex repeated a session page."},
        {"a conversation answered by another", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
             // The page names U3, but the read handler below answers with U1.
             peer.reply(request.value("id"), {{"data", QJsonArray{U3}}});
         }, "Codex returned a different live conversation."},
    };
    server.on("thread/read", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        peer.reply(request.value("id"), {{"thread", thread(U1, status("idle"))}});
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("thread/loaded/list", c.loaded);
        const auto rows = AwaitTask::result(CodexLive::list({}));
        ASSERT_TRUE(rows);
        ASSERT_FALSE(rows->ok());
        EXPECT_EQ(rows->error(), c.failure);
    }
}

// The limit counts ids across pages. loadedIDs() is called directly on a connection, so the
// thousand conversations need not be read one by one.
TEST_F(CodexLiveTest, AtMostAThousandLoadedIDs)
{
    for (const int total : {1000, 1001}) {
        SCOPED_TRACE(total);
        server.on("thread/loaded/list", [total](FakeCodexServer::Peer& peer, const QJsonObject& request) {
            const QJsonObject params = request.value("params").toObject();
            // The first request carries no cursor; the missing value reads as an empty text, and
            // toInt() turns that into 0.
            const int start = params.value("cursor").toString().toInt();
            QJsonArray page;
            for (int i = start; i < std::min(start + 100, total); ++i) {
                // Padding to twelve digits fills the last group of the UUID, so 999 becomes
                // 000000000999 and each id is valid and distinct.
                page.append(QString("9a8b7c6d-0000-4000-8000-%1").arg(i, 12, 10, QChar('0')));
            }
            const int next = start + static_cast<int>(page.size());
            // A null cursor ends the paging. With 1000 ids the page from 900 gives next = 1000,
            // which is not below the total, so it is the last; with 1001 it points to one more
            // page holding a single id.
            peer.reply(request.value("id"), {{"data", page},
                                             {"nextCursor", next < total ? QJsonValue(QString::number(next)) : QJsonValue()}});
        });
        auto connection = CodexLocalServer::Connection::open(CodexLocalServer::socketPath());
        ASSERT_TRUE(connection.ok());
        const auto ids = CodexLive::loadedIDs(*connection.value());
        if (total == 1000) {
            ASSERT_TRUE(ids.ok()) << ids.error().toStdString();
            EXPECT_EQ(ids->size(), 1000);
            EXPECT_EQ(ids->last(), "9a8b7c6d-0000-4000-8000-000000000999");
        } else {
            ASSERT_FALSE(ids.ok());
            EXPECT_EQ(ids.error(), "Codex live-session list exceeded its limit.");
        }
    }
}

TEST(CodexQueueArguments, SixArgumentsWithTheTextGluedAsGiven)
{
    // Spaces and line breaks around the text must survive; whitespace is disregarded only when
    // deciding whether the message is blank.
    const auto arguments = CodexLive::queueArguments(U1, "  first line\nsecond ");
    ASSERT_TRUE(arguments.ok());
    EXPECT_EQ(*arguments, QStringList({"queue", "--remote", "unix://" + CodexLocalServer::socketPath(), "--thread", U1,
                                       "--message=  first line\nsecond "}));
    // The socket path is absolute, so its own slash follows the two of the scheme.
    EXPECT_TRUE(arguments->at(2).startsWith("unix:///"));
    for (const auto& [id, text] : {std::pair{U1, QString(" \n\t ")}, std::pair{QString("thread-1"), QString("hello")},
                                   std::pair{QString(), QString("hello")}}) {
        const auto refused = CodexLive::queueArguments(id, text);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "A live conversation and message are required.");
    }
}

TEST_F(CodexLiveTest, QueueRunsTheCodexProgramOnlyForAConversationThatTakesInput)
{
    useFakeCodex();
    server.addThread(thread(U1, status("idle")));
    server.addThread(thread(U2, status("active", QJsonArray{"waitingOnApproval"})));
    server.addThread(thread(U3, status("idle"), {{"canAcceptDirectInput", false}}));

    const Status queued = queue(U1, "Run the tests\nthen stop");
    ASSERT_TRUE(queued.ok()) << queued.error().toStdString();
    // The line break stays inside a single argument, so the message is not split.
    EXPECT_EQ(runs(), QList<QJsonArray>({QJsonArray{"queue", "--remote", "unix://" + CodexLocalServer::socketPath(),
                                                    "--thread", U1, "--message=Run the tests\nthen stop"}}));

    // Three different reasons share one sentence: U2 waits for an approval, U3 declares that it
    // takes no direct input, and the last id is not known to the server.
    for (const QString& id : {U2, U3, QString("9a8b7c6d-0000-4000-8000-000000000009")}) {
        const Status refused = queue(id, "hello");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "This Codex session is no longer accepting input. Your draft is kept.");
    }
    EXPECT_EQ(runs().size(), 1) << "nothing more was run";
}

// The program's parser would read these as options; glued to "--message=" they are the message.
TEST_F(CodexLiveTest, MessagesThatLookLikeOptionsAreQueuedAsMessages)
{
    useFakeCodex();
    server.addThread(thread(U1, status("idle")));
    const QString messages[] = {"- fix the tests first", "--help", "-h", "-", "--", "--message=x"};
    for (const QString& message : messages) {
        SCOPED_TRACE(message.toStdString());
        const Status queued = queue(U1, message);
        EXPECT_TRUE(queued.ok()) << queued.error().toStdString();
        // last() must not be called on an empty list, so this stops the test first.
        ASSERT_FALSE(runs().isEmpty());
        // The outer list gives the newest run and the inner one its final argument; "--message=x"
        // arrives as "--message=--message=x".
        EXPECT_EQ(runs().last().last().toString(), "--message=" + message);
    }
}

TEST_F(CodexLiveTest, QueueFailuresReachTheCallerUnchanged)
{
    server.addThread(thread(U1, status("working")));
    server.addThread(thread(U2, status("active")));
    const Status noServerRow = queue(U1, "hello");
    ASSERT_FALSE(noServerRow.ok()) << "a status type of \"working\" is not listed";

    // This guard lives until the test ends, but useFakeCodex() sets PATH again further down, so
    // the table cases do find the fake program.
    ScopedEnvironment noPath;
    noPath.set("PATH", TestEnvironment::path("empty-bin"));
    const Status noProgram = queue(U2, "hello");
    ASSERT_FALSE(noProgram.ok());
    EXPECT_EQ(noProgram.error(), "The Codex CLI is required to queue messages.");

    // A failing program is quoted after "codex failed: "; if it said nothing, its exit status is
    // reported instead.
    const struct {
        QByteArray scenario;
        QString failure;
    } cases[] = {
        // The program's own words, never Herdr's.
        {"fail", "codex failed: Error: the thread is not loaded."},
        {"fail-plain", "codex failed: error: the session is busy."},
        {"fail-silent", "codex exited with status 3."},
        // Status 0 is not enough: without the program's acknowledgement nothing counts as queued.
        {"silent", "Codex did not confirm that the message was queued."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario.constData());
        useFakeCodex(c.scenario);
        const Status failed = queue(U2, "hello");
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), c.failure);
    }

    // The program is still set to "silent" and would give another sentence, so this one proves
    // that the lookup over the socket comes first.
    server.on("thread/loaded/list", [](FakeCodexServer::Peer& peer, const QJsonObject&) { peer.hangUp(); });
    const Status unreachable = queue(U2, "hello");
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error(), "Codex connection closed or timed out.");
}

} // namespace

// With no socket file (no app server, the usual case) the listing fails at once, on the caller's thread,
// with the sentence a refused connection gives.
TEST(CodexLiveList, NoSocketFileFailsAtOnce)
{
    // The fixture would start a server at the default path, so this test does without it and
    // points CODEX_HOME to a folder where none listens.
    ScopedEnvironment environment;
    environment.set("CODEX_HOME", TestEnvironment::path("codex-home-without-server"));
    auto listing = CodexLive::list({});
    // This must be asked before the task is moved into the wait below.
    ASSERT_TRUE(listing.isReady()) << "nothing waits on a worker thread";
    const auto rows = AwaitTask::result(std::move(listing));
    ASSERT_TRUE(rows && !rows->ok());
    EXPECT_EQ(rows->error(), "The local Codex server is unavailable.");
}
