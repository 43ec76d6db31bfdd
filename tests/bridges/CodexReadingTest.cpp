/*
 * Tests the Codex reader at two levels. The conversions from JSON to messages, tool steps and
 * usage labels are called directly with hand-built objects. Reading a conversation or the usage
 * goes through a fake server on the socket path the reader connects to. Those tests prepare the
 * server's data or handlers first, then make the call, then check the result and, in some, the
 * messages the server recorded. The small helpers at the top build both the JSON going in and the
 * messages expected out.
 */
#include "bridges/CodexLocalServer.h"

#include "hub/ProviderUsageSources.h"
#include "support/AwaitTask.h"
#include "support/CodexThreadIds.h"
#include "support/FakeCodexServer.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace CodexThreadIds;

namespace {

QJsonObject userItem(const QString& id, const QJsonArray& content)
{
    return {{"id", id}, {"type", "userMessage"}, {"content", content}};
}
QJsonObject textContent(const QString& text) { return {{"type", "text"}, {"text", text}}; }
QJsonObject agentItem(const QString& id, const QString& text) { return {{"id", id}, {"type", "agentMessage"}, {"text", text}}; }
// Times are seconds since the epoch, held as doubles so that a test can pass a fraction. The
// defaults lie one minute apart, which shows whether a message took its turn's start or its end.
QJsonObject turn(const QJsonArray& items, double startedAt = 1738314300, double completedAt = 1738314360)
{
    return {{"items", items}, {"startedAt", startedAt}, {"completedAt", completedAt}};
}
// Whole seconds in UTC, so expected times do not depend on the machine's time zone.
QString at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate); }

// Leaving out the last argument means that the message is expected to carry no time at all.
AgentTranscriptMessage message(const QString& id, const QString& role, const QString& text,
                               std::optional<QString> when = std::nullopt)
{
    return {id, role, text, when};
}

// User messages take the turn's start and agent messages its end, with fractions cut off:
// 1738314300.9 gives the time of 1738314300. Text parts of one user message are joined by a blank
// line and the image between them is skipped. Nothing comes from an image-only message, a blank
// answer, an item without an ID, an entry that is not an object, or a turn whose items are not a
// list. The ID a1 appears twice and the first one stays, so "again" is dropped.
TEST(CodexMessages, TurnsBecomeMessagesWithTheirTurnsTimes)
{
    // The second turn's times are not numbers: its messages have none.
    const QJsonArray turns{
        turn({userItem("u1", {textContent("First"), QJsonObject{{"type", "image"}, {"url", "x"}}, textContent("Second")}),
              agentItem("a1", "  Done.")},
             1738314300.9, 1738314360),
        QJsonObject{{"startedAt", "soon"},
                    {"items", QJsonArray{userItem("u2", {QJsonObject{{"type", "image"}}}), agentItem("a2", "  \n "),
                                         agentItem("a1", "again"), QJsonObject{{"id", "r1"}, {"type", "reasoning"}},
                                         QJsonObject{{"type", "agentMessage"}, {"text", "no id"}}, "not an item",
                                         userItem("u3", {textContent("Third")})}}},
        QJsonObject{{"items", "not a list"}},
    };
    EXPECT_EQ(CodexLocalServer::messages(turns),
              QList<AgentTranscriptMessage>({
                  message("u1", "user", "First\n\nSecond", at(1738314300)),
                  message("a1", "assistant", "  Done.", at(1738314360)),
                  message("u3", "user", "Third"),
              }));
}

TEST(CodexMessages, ToolStepsAndTheCapOfOneHundred)
{
    // A step under way gets the role tool-running, any other listed here gets tool. A missing
    // status reads as "Ran", and a command step without its command falls back to the word
    // "Command". Durations are milliseconds shown in seconds with one decimal, so 1234 gives 1.2s
    // and 400 gives 0.4s; one that is not a number is left out. An item without an ID, or of a
    // type that is no tool step, gives nothing.
    const struct {
        const char* name;
        QJsonObject item;
        std::optional<AgentTranscriptMessage> activity;
    } cases[] = {
        {"command under way without a command", {{"id", "c1"}, {"type", "commandExecution"}, {"status", "inProgress"}},
         message("c1", "tool-running", "Running · Command")},
        {"command finished", {{"id", "c2"}, {"type", "commandExecution"}, {"command", "npm test"}, {"status", "completed"}, {"durationMs", 1234}},
         message("c2", "tool", "Ran · npm test · 1.2s")},
        {"file changes", {{"id", "f1"}, {"type", "fileChange"}, {"status", "completed"}, {"durationMs", 400}},
         message("f1", "tool", "Ran · File changes · 0.4s")},
        {"declined", {{"id", "f2"}, {"type", "fileChange"}, {"status", "declined"}}, message("f2", "tool", "Declined · File changes")},
        {"failed", {{"id", "c3"}, {"type", "commandExecution"}, {"command", "make"}, {"status", "failed"}}, message("c3", "tool", "Failed · make")},
        {"tool only", {{"id", "m1"}, {"type", "mcpToolCall"}, {"tool", "search"}}, message("m1", "tool", "Ran · search")},
        {"server and tool", {{"id", "m2"}, {"type", "mcpToolCall"}, {"server", "docs"}, {"tool", "search"}, {"status", "inProgress"}},
         message("m2", "tool-running", "Running · docs · search")},
        {"duration not a number", {{"id", "c4"}, {"type", "commandExecution"}, {"durationMs", "1s"}}, message("c4", "tool", "Ran · Command")},
        {"no id", {{"type", "fileChange"}}, std::nullopt},
        {"other type", {{"id", "x"}, {"type", "agentMessage"}, {"text", "hi"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodexLocalServer::toolActivity(c.item), c.activity);
    }

    // 13 turns of 10 answers make 130 messages, m0 to m129. The cap drops the oldest 30, so the
    // result runs from m30 to m129. Each ID is distinct, so removal of duplicates cannot affect
    // the count.
    QJsonArray turns;
    for (int t = 0; t < 13; ++t) {
        QJsonArray items;
        for (int i = 0; i < 10; ++i) {
            items.append(agentItem(QString("m%1").arg(t * 10 + i), "text"));
        }
        turns.append(turn(items));
    }
    const auto capped = CodexLocalServer::messages(turns);
    ASSERT_EQ(capped.size(), 100);
    EXPECT_EQ(capped.first().id, "m30");
    EXPECT_EQ(capped.last().id, "m129");
}

class CodexReading : public testing::Test {
protected:
    // Built anew for each test, so handlers, threads and recorded messages do not carry over from
    // one test to the next.
    FakeCodexServer server{CodexLocalServer::socketPath()};
};

TEST_F(CodexReading, ReadGivesTheNewestTurnsOldestFirstWithDetails)
{
    server.addThread({{"id", U1}, {"model", "gpt-5"}, {"reasoningEffort", "high"}, {"gitInfo", QJsonObject{{"branch", "main"}}}});
    // The turns are given newest first, matching the descending order the reader asks for below.
    // The reader has to reverse them, which puts a2 last in the expected messages.
    server.setTurns(U1, {turn({agentItem("a2", "Second answer")}, 1738314400, 1738314460),
                         turn({userItem("u1", {textContent("Question")}), agentItem("a1", "First answer")})});
    const auto snapshot = CodexLocalServer::read(U1);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error().toStdString();
    EXPECT_EQ(snapshot->messages, QList<AgentTranscriptMessage>({
                                      message("u1", "user", "Question", at(1738314300)),
                                      message("a1", "assistant", "First answer", at(1738314360)),
                                      message("a2", "assistant", "Second answer", at(1738314460)),
                                  }));
    // A literal date checks the format independently of the at() helper, which the expected
    // messages above rely on.
    EXPECT_EQ(snapshot->messages.first().timestamp, "2025-01-31T09:05:00Z");
    EXPECT_EQ(snapshot->details, (AgentSessionDetails{"main", "gpt-5", "high"}));
    // The third message asks for the thread without its turns, and the fourth lists at most 20
    // turns, newest first, with full items.
    const QList<QJsonObject> messages = server.messages();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[2].value("params").toObject(), QJsonObject({{"threadId", U1}, {"includeTurns", false}}));
    EXPECT_EQ(messages[3].value("method"), "thread/turns/list");
    EXPECT_EQ(messages[3].value("params").toObject(),
              QJsonObject({{"threadId", U1}, {"limit", 20}, {"sortDirection", "desc"}, {"itemsView", "full"}}));
}

TEST_F(CodexReading, ReadFailures)
{
    // The ID is checked before connecting, so a malformed one fails with its own sentence and no
    // connection is made.
    const auto invalid = CodexLocalServer::read("not-a-conversation");
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error(), "Invalid Codex conversation ID.");
    EXPECT_EQ(server.connectionsAccepted(), 0) << "the socket is not touched";

    // Both replies succeed at the protocol level; it is their content that must be refused. The
    // returned ID has to match exactly, so the upper-case form counts as another conversation, and
    // so does a reply with no thread. One entry that is not an object makes the whole list
    // unsupported rather than being skipped.
    const struct {
        const char* name;
        QJsonObject readResult;
        QJsonValue turnsData;
        QString failure;
    } cases[] = {
        {"another conversation", {{"thread", QJsonObject{{"id", U1.toUpper()}}}}, QJsonArray{}, "Codex returned a different conversation."},
        {"no thread", {}, QJsonArray{}, "Codex returned a different conversation."},
        {"turns not an array", {{"thread", QJsonObject{{"id", U1}}}}, QJsonObject{}, "Unsupported Codex history response."},
        {"turns not objects", {{"thread", QJsonObject{{"id", U1}}}}, QJsonArray{1}, "Unsupported Codex history response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handlers capture copies of these values, so they do not depend on the loop's
        // reference to the current case.
        const QJsonObject readResult = c.readResult;
        const QJsonValue turnsData = c.turnsData;
        server.on("thread/read", [readResult](FakeCodexServer::Peer& peer, const QJsonObject& request) {
            peer.reply(request.value("id"), readResult);
        });
        server.on("thread/turns/list", [turnsData](FakeCodexServer::Peer& peer, const QJsonObject& request) {
            peer.reply(request.value("id"), {{"data", turnsData}});
        });
        const auto snapshot = CodexLocalServer::read(U1);
        ASSERT_FALSE(snapshot.ok());
        EXPECT_EQ(snapshot.error(), c.failure);
    }
}

// A conversation started but given no message yet has no rollout file, and the server refuses to list its
// turns: it reads as an empty conversation, not as that refusal. A refusal for a conversation whose file is
// there stays a failure.
TEST_F(CodexReading, ANewConversationWithoutItsFileReadsEmpty)
{
    const QString written = TestEnvironment::path("rollout-written.jsonl");
    TestEnvironment::writeFile(written, "{}\n");
    // Both cases get this same refusal, so the presence of the file at the thread's path is the
    // one thing that tells them apart.
    server.on("thread/turns/list", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        peer.fail(request.value("id"), "thread is not materialized yet; thread/turns/list is unavailable before first user message");
    });
    const struct {
        const char* name;
        QString path;
        bool empty;
    } cases[] = {
        {"no file yet", TestEnvironment::path("rollout-new.jsonl"), true},
        {"file there", written, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject thread{{"id", U1}, {"path", c.path}, {"model", "gpt-5"}};
        server.on("thread/read", [thread](FakeCodexServer::Peer& peer, const QJsonObject& request) {
            peer.reply(request.value("id"), {{"thread", thread}});
        });
        const auto snapshot = CodexLocalServer::read(U1);
        // The error is asked for only when the read failed, since a successful result has none to
        // print.
        EXPECT_EQ(snapshot.ok(), c.empty) << (snapshot.ok() ? "" : snapshot.error().toStdString());
        if (snapshot.ok()) {
            EXPECT_TRUE(snapshot->messages.isEmpty());
            // The details come from the thread reply, so they survive even though the turns were
            // refused.
            EXPECT_EQ(snapshot->details.model, "gpt-5");
        }
    }
}

// An undefined secondary leaves the key out entirely, whereas a null one would be written as JSON
// null.
QJsonObject limits(const QJsonValue& primary, const QJsonValue& secondary = QJsonValue::Undefined)
{
    QJsonObject rateLimits{{"primary", primary}};
    if (!secondary.isUndefined()) {
        rateLimits.insert("secondary", secondary);
    }
    return {{"rateLimits", rateLimits}};
}
// Both arguments are JSON values rather than numbers so that cases can pass a string or null.
QJsonObject window(const QJsonValue& used, const QJsonValue& minutes)
{
    return {{"usedPercent", used}, {"windowDurationMins", minutes}};
}

// A window of 10080 minutes, seven days, is preferred even in second place. What is left is
// rounded down: 26.5 used leaves 73.5, shown as 73%, and 99.9 used shows 0%. Whole hours are shown
// as hours, so 300 minutes gives 5h, while 90 stays 90m. Use outside 0 to 100 gives no label
// instead of being clamped. The window is chosen before its value is checked, so a bad weekly one
// hides a good shorter one.
TEST(CodexUsage, TheLabelDescribesTheWeeklyWindowElseTheFirst)
{
    const struct {
        const char* name;
        QJsonObject result;
        std::optional<QString> label;
    } cases[] = {
        {"weekly secondary wins", limits(window(10, 300), window(26.5, 10080)), "Codex 73% left · this week"},
        {"five hours alone", limits(window(40, 300)), "Codex 60% left · 5h window"},
        {"odd minutes", limits(window(0, 90)), "Codex 100% left · 90m window"},
        {"no duration", limits(window(99.9, QJsonValue::Null)), "Codex 0% left · current window"},
        {"used over 100", limits(window(120, 10080)), std::nullopt},
        {"used below 0", limits(window(-1, 300)), std::nullopt},
        {"used not a number", limits(window("10", 300)), std::nullopt},
        {"the chosen window is unusable, the other is not tried", limits(window(20, 300), window(120, 10080)), std::nullopt},
        {"no windows", limits(QJsonValue::Null), std::nullopt},
        {"no rate limits", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodexLocalServer::usageLabel(c.result), c.label);
    }
}

TEST_F(CodexReading, UsageReadsTheRateLimitsIntoTheCodexRow)
{
    ManualClock clock;
    const QJsonObject result = limits(window(26.5, 10080));
    server.setRateLimits(result);
    const auto usage = AwaitTask::result(CodexLocalServer::usage({}));
    ASSERT_TRUE(usage && usage->ok());
    // The expected row is built by ProviderUsageSources::codex from the same reply, so this checks
    // that the reply is passed through and paired with its label, not the row's own fields.
    EXPECT_EQ(usage->value(), (CodexLocalServer::Usage{ProviderUsageSources::codex(result, clock.now()),
                                                       "Codex 73% left · this week"}));
    EXPECT_EQ(server.messages().last(), QJsonObject({{"id", 2}, {"method", "account/rateLimits/read"}, {"params", QJsonObject{}}}));
}

// Without the fixture no fake server is started here. The suite has its own name because
// GoogleTest does not allow TEST and TEST_F in the same suite.
TEST(CodexUsageUnavailable, NoServerFailsWithTheConnectionsSentence)
{
    const auto usage = AwaitTask::result(CodexLocalServer::usage({}));
    // The task itself must yield a result; the lack of a server shows as an error inside it.
    ASSERT_TRUE(usage);
    ASSERT_FALSE(usage->ok());
    EXPECT_EQ(usage->error(), "The local Codex server is unavailable.");
}

} // namespace
