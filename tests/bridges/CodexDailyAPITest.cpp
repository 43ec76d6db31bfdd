/*
 * Sends single calls through CodexDailyAPI to a fake server at the local socket path, then checks
 * both the result and the requests that the server recorded. callNow waits for the asynchronous
 * call to end, so the records can be read straight after it. Some methods first fetch the
 * conversation with thread/read and are sent only if its answer allows them. Each table row starts
 * a server of its own, so its counts begin at zero.
 */
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexDailyAPI.h"

#include "support/AwaitTask.h"
#include "support/FakeCodexServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Contains letters, so that toUpper gives a different string, which one of the rows below needs.
const QString lower = "0199a3b4-5c6d-7e8f-9a0b-1c2d3e4f5a6b";

Result<QJsonObject> callNow(const QString& method, const QJsonObject& params)
{
    auto result = AwaitTask::result(CodexDailyAPI::call(method, params, CodexLocalServer::socketPath(), {}));
    // An empty result means that the call didn't finish in time. It becomes an ordinary failure,
    // so a hang fails the caller's checks instead of dereferencing nothing.
    return result ? *result : Result<QJsonObject>(Failure{"test", 0, "did not finish"});
}

} // namespace

// What the gateway reads back before a change, and what it refuses to send.
TEST(CodexDailyAPI, ChangesAreReadBackFirstAndRefusedWhenTheConversationCannotTakeThem)
{
    struct Case {
        QString method;
        QJsonObject params;
        QJsonObject thread;  // as the server reports it
        QString failure;     // empty: the method is sent
    };
    // Has no canAcceptDirectInput, which counts as not accepting: thread/queue/add is refused on
    // it, while interrupting and archiving don't need it.
    const QJsonObject idle{{"id", lower}, {"status", QJsonObject{{"type", "idle"}}}};
    const QJsonObject running{{"id", lower}, {"status", QJsonObject{{"type", "active"}}}, {"canAcceptDirectInput", true}};
    // The upper-case ID is well formed, so the conversation is read, but the answer carries the
    // lower-case one and the exact comparison fails. A conversation reported without a status
    // doesn't count as running and can be archived.
    const QList<Case> cases{
        {"thread/queue/delete", {}, idle, "An exact conversation ID is required."},
        {"thread/queue/delete", {{"threadId", 7}}, idle, "An exact conversation ID is required."},
        {"thread/queue/delete", {{"threadId", "not-a-uuid"}}, idle, "An exact conversation ID is required."},
        {"thread/queue/delete", {{"threadId", lower.toUpper()}}, idle, "Codex returned a different conversation."},
        {"thread/queue/add", {{"threadId", lower}}, idle, "This conversation is not accepting direct input."},
        {"turn/steer", {{"threadId", lower}}, running, ""},
        {"turn/interrupt", {{"threadId", lower}}, idle, ""},
        {"thread/archive", {{"threadId", lower}}, idle, ""},
        {"thread/archive", {{"threadId", lower}}, QJsonObject{{"id", lower}}, ""},
        {"thread/archive", {{"threadId", lower}}, running, "Stop the running response before archiving."},
        {"thread/list", {{"limit", 30}}, idle, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE((test.method + " " + QJsonDocument(test.params).toJson(QJsonDocument::Compact)).toStdString());
        FakeCodexServer server(CodexLocalServer::socketPath());
        server.on("thread/read", [thread = test.thread](FakeCodexServer::Peer& peer, const QJsonObject& message) {
            peer.reply(message.value("id"), QJsonObject{{"thread", thread}});
        });
        server.script(test.method, {QJsonObject{{"done", true}}});
        const Result<QJsonObject> result = callNow(test.method, test.params);
        if (test.failure.isEmpty()) {
            ASSERT_TRUE(result.ok()) << result.error().toStdString();
            EXPECT_EQ(*result, (QJsonObject{{"done", true}}));
            // A list of exactly one: the parameters arrive unchanged and the method is sent once.
            EXPECT_EQ(server.requests(test.method), QList<QJsonObject>{test.params});
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), test.failure);
            EXPECT_TRUE(server.requests(test.method).isEmpty());
        }
        const bool checked = CodexDailyAPI::changesConversation(test.method);
        const bool wellFormed = test.failure != "An exact conversation ID is required.";
        // A malformed ID is refused before anything is sent, so there are 0 reads. A refusal
        // because of the conversation's state needs the answer first, so thread/queue/add on the
        // idle one gives 1, and thread/list gives 0.
        EXPECT_EQ(server.requests("thread/read").size(), checked && wellFormed ? 1 : 0);
    }
}

// A change the server got but never answered may have been made, checked first or not (a rename and an
// unarchive are sent without reading the conversation back); a read, or a change it refused, was not.
TEST(CodexDailyAPI, AChangeSentWithoutAnAnswerIsUncertain)
{
    const QJsonObject thread{{"threadId", lower}};
    const struct {
        QString method;
        bool answered;  // refused with an error, else the connection closed unanswered
        FailureKind kind;
        qsizetype reads;  // of the conversation, before the call
    } cases[] = {
        {"thread/name/set", false, FailureKind::uncertain, 0},
        {"thread/unarchive", false, FailureKind::uncertain, 0},
        {"thread/archive", false, FailureKind::uncertain, 1},
        {"turn/interrupt", false, FailureKind::uncertain, 1},
        {"thread/name/set", true, FailureKind::errorReply, 0},
        {"thread/list", false, FailureKind::other, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.method + (c.answered ? " refused" : " unanswered")).toStdString());
        FakeCodexServer server(CodexLocalServer::socketPath());
        // Reports the ID and no status, so nothing stops the archive or the interrupt and the
        // change itself is sent.
        server.on("thread/read", [](FakeCodexServer::Peer& peer, const QJsonObject& message) {
            peer.reply(message.value("id"), QJsonObject{{"thread", QJsonObject{{"id", lower}}}});
        });
        server.on(c.method, [answered = c.answered](FakeCodexServer::Peer& peer, const QJsonObject& message) {
            if (answered) {
                peer.fail(message.value("id"), "no such conversation");
            } else {
                // The request has arrived by now, so the caller can't tell whether it was carried
                // out.
                peer.hangUp();
            }
        });
        const Result<QJsonObject> result = callNow(c.method, thread);
        ASSERT_FALSE(result.ok());
        // The same rename is uncertain when unanswered and an errorReply when refused, so the kind
        // depends on the answer as well as the method.
        EXPECT_EQ(result.failure().kind, c.kind) << result.error().toStdString();
        // Exactly one, even without an answer: sending an uncertain change again could make it
        // twice.
        EXPECT_EQ(server.requests(c.method).size(), 1);
        EXPECT_EQ(server.requests("thread/read").size(), c.reads);
    }
}

// For an object, pretty gives sorted keys, four spaces of indent and no line break at the end,
// though Qt's own indented text ends with one. A plain string comes back without quotes.
TEST(CodexDailyAPI, InputAndPretty)
{
    EXPECT_EQ(CodexDailyAPI::input("Hi"),
              (QJsonArray{QJsonObject{{"type", "text"}, {"text", "Hi"}, {"text_elements", QJsonArray{}}}}));
    EXPECT_EQ(CodexDailyAPI::pretty(QJsonObject{{"b", 1}, {"a", "x"}}), "{\n    \"a\": \"x\",\n    \"b\": 1\n}");
    EXPECT_EQ(CodexDailyAPI::pretty(QJsonValue("plain text")), "plain text");
    EXPECT_EQ(CodexDailyAPI::pretty(QJsonValue(42)), "42");
}
