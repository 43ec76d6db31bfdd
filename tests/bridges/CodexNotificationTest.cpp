/*
 * Checks how one JSON message becomes an optional CodexNotification, and how a turn ID is taken
 * from a request's params. Table cases pair raw message text with the exact value expected, or
 * with nullopt when the method is not followed or a needed field is missing or of the wrong type.
 */
#include "bridges/CodexNotification.h"

#include <gtest/gtest.h>

namespace {

using Kind = CodexNotification::Kind;

// Fields not set here keep their defaults, so comparing whole values also shows that reading
// leaves unrelated fields alone.
CodexNotification notification(Kind kind, const QString& thread)
{
    CodexNotification read;
    read.kind = kind;
    read.threadID = thread;
    return read;
}

} // namespace

TEST(CodexNotification, ReadsTheNotificationsTheWorkerFollows)
{
    // The request ID is kept as JSON text, quotes included: "a/b" is expected with its slash
    // escaped, and the number 17 as bare digits. A string ID and a numeric one therefore stay
    // distinct.
    CodexNotification resolved = notification(Kind::requestResolved, "t1");
    resolved.requestID = R"("a\/b")";
    CodexNotification numbered = notification(Kind::requestResolved, "t1");
    numbered.requestID = "17";
    CodexNotification item = notification(Kind::item, "t1");
    item.itemID = "c1";
    // The keys are in alphabetical order here, though the message in the table sends type first.
    item.item = R"({"command":"make","id":"c1","type":"commandExecution"})";
    CodexNotification turn = notification(Kind::turnCompleted, "t1");
    turn.turnID = "T1";

    const std::pair<const char*, std::optional<CodexNotification>> cases[] = {
        {R"({"method":"serverRequest/resolved","params":{"threadId":"t1","requestId":"a/b"}})", resolved},
        {R"({"method":"serverRequest/resolved","params":{"threadId":"t1","requestId":17}})", numbered},
        {R"({"method":"serverRequest/resolved","params":{"threadId":"t1"}})", std::nullopt},
        {R"({"method":"item/started","params":{"threadId":"t1","item":{"type":"commandExecution","id":"c1","command":"make"}}})", item},
        {R"({"method":"item/completed","params":{"threadId":"t1","item":{"type":"reasoning","id":"r1"}}})", std::nullopt},
        {R"({"method":"item/updated","params":{"threadId":"t1","item":{"type":"fileChange","id":1}}})", std::nullopt},
        {R"({"method":"thread/closed","params":{"threadId":"t2"}})", notification(Kind::threadClosed, "t2")},
        {R"({"method":"turn/completed","params":{"threadId":"t1","turn":{"id":"T1"}}})", turn},
        {R"({"method":"turn/completed","params":{"threadId":"t1","turn":{"id":5}}})", std::nullopt},
        {R"({"method":"thread/closed","params":{"threadId":3}})", std::nullopt},
        {R"({"method":"thread/closed","params":[]})", std::nullopt},
        {R"({"method":"turn/started","params":{"threadId":"t1"}})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [message, read] : cases) {
        EXPECT_EQ(CodexNotification::read(message), read) << message;
    }
}

TEST(CodexNotification, TheTurnOfARequest)
{
    // The input is the params object alone, without the method around it.
    EXPECT_EQ(CodexNotification::turnOf(R"({"threadId":"t1","turnId":"T1"})"), "T1");
    EXPECT_EQ(CodexNotification::turnOf(R"({"turnId":1})"), std::nullopt);
    EXPECT_EQ(CodexNotification::turnOf("{}"), std::nullopt);
    EXPECT_EQ(CodexNotification::turnOf(""), std::nullopt);
}
