/*
 * Checks the line protocol spoken with Herdr in both directions: frame() turns a received line
 * into terminal bytes or an error message, LineBuffer cuts the incoming stream into such lines,
 * and the writers build the records sent back. The tests are pure calls on byte strings, with no
 * process or event loop. The messages and the written bytes are compared exactly, so changing
 * either means changing these tests.
 */
#include "terminal_session/HerdrTerminalProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace HerdrTerminalProtocol;

namespace {

const QString kUnsupported = "Unsupported terminal stream. Update Herdr on this machine.";

// Width and bytes are JSON values, not an int and a string, so that a row can pass the wrong type:
// "80" is written as text and QJsonValue() as null. The default "aGk=" is Base64 for "hi".
QByteArray frameLine(const QJsonValue& width, const QString& encoding = "ansi", const QJsonValue& bytes = "aGk=")
{
    return QJsonDocument(QJsonObject{{"type", "terminal.frame"},
                                     {"encoding", encoding},
                                     {"bytes", bytes},
                                     {"width", width},
                                     {"height", 1}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

TEST(HerdrTerminalProtocol, DecodesFramesAndRefusesEverythingElse)
{
    struct Row {
        const char* name;
        QByteArray line;
        std::optional<QByteArray> bytes;  // nothing: a failure with `message`
        QString message;
    };
    // Both sides of the width limit are here: 1000 passes, 0 and 1001 do not. 80.0 is a whole
    // number and passes, 80.5 is refused. An empty reason is kept as it is, and the default
    // message replaces a reason that is absent or not text.
    const Row rows[] = {
        {"width 1000, height 1", frameLine(1000), QByteArray("hi"), {}},
        {"width 80.0", frameLine(80.0), QByteArray("hi"), {}},
        {"width 0", frameLine(0), {}, kUnsupported},
        {"width 1001", frameLine(1001), {}, kUnsupported},
        {"width 80.5", frameLine(80.5), {}, kUnsupported},
        {"width as text", frameLine("80"), {}, kUnsupported},
        {"encoding utf8", frameLine(80, "utf8"), {}, kUnsupported},
        {"bad Base64", frameLine(80, "ansi", "a*b="), {}, kUnsupported},
        {"Base64 without padding", frameLine(80, "ansi", "aGk"), {}, kUnsupported},
        {"bytes missing", frameLine(80, "ansi", QJsonValue()), {}, kUnsupported},
        {"empty object", "{}", {}, kUnsupported},
        {"unknown type", R"({"type":"terminal.bell"})", {}, kUnsupported},
        {"type in other case", R"({"type":"Terminal.Closed"})", {}, kUnsupported},
        {"array", "[1,2]", {}, "Invalid terminal stream record."},
        {"closed with reason", R"({"type":"terminal.closed","reason":"Pane closed.","x":1})", {}, "Pane closed."},
        {"closed with empty reason", R"({"type":"terminal.closed","reason":""})", {}, ""},
        {"closed without reason", R"({"type":"terminal.closed"})", {}, "Terminal stream closed."},
        {"closed with number reason", R"({"type":"terminal.closed","reason":3})", {}, "Terminal stream closed."},
    };
    for (const Row& row : rows) {
        const Result<QByteArray> decoded = frame(row.line);
        if (row.bytes) {
            ASSERT_TRUE(decoded.ok()) << row.name << ": " << decoded.error().toStdString();
            EXPECT_EQ(decoded.value(), *row.bytes) << row.name;
        } else {
            ASSERT_FALSE(decoded.ok()) << row.name;
            EXPECT_EQ(decoded.error(), row.message) << row.name;
        }
    }
    // A bare string or number is refused like text that is no JSON at all, while an array has its
    // own message. Only the start of the message is compared.
    for (const QByteArray& notJson : {QByteArray("nope"), QByteArray("\"text\""), QByteArray("42")}) {
        const Result<QByteArray> decoded = frame(notJson);
        ASSERT_FALSE(decoded.ok());
        EXPECT_TRUE(decoded.error().startsWith("The reply could not be read as JSON")) << decoded.error().toStdString();
    }
}

TEST(HerdrTerminalProtocol, SplitsLinesAcrossReadsAndSkipsEmptyOnes)
{
    LineBuffer buffer;
    ASSERT_TRUE(buffer.append(R"({"a":)"));
    EXPECT_EQ(buffer.takeLine(), std::nullopt);
    // Completes the first line and brings an empty one, a whole second one and the start of a
    // third. The four bytes {"c" stay in the buffer until their line break arrives.
    ASSERT_TRUE(buffer.append("1}\n\n{\"b\":2}\n{\"c\""));
    EXPECT_EQ(buffer.takeLine(), QByteArray(R"({"a":1})"));
    EXPECT_EQ(buffer.takeLine(), QByteArray(R"({"b":2})"));
    EXPECT_EQ(buffer.takeLine(), std::nullopt);
    ASSERT_TRUE(buffer.append(":3}\n"));
    EXPECT_EQ(buffer.takeLine(), QByteArray(R"({"c":3})"));
    EXPECT_EQ(buffer.size(), 0);
}

TEST(HerdrTerminalProtocol, DropsTheBufferPastItsLimit)
{
    LineBuffer buffer;
    ASSERT_TRUE(buffer.append(QByteArray(receiveLimit - 1, 'x')));
    // This byte fills the buffer to exactly receiveLimit, which is still accepted. The next one is
    // refused, and everything held is dropped with it.
    ASSERT_TRUE(buffer.append("y"));
    EXPECT_FALSE(buffer.append("z"));
    EXPECT_EQ(buffer.size(), 0);
}

TEST(HerdrTerminalProtocol, WritesCompactRecordsOnOneLine)
{
    // The three bytes 1b 5b 41 are G1tB in Base64. The keys stand in alphabetical order because
    // QJsonObject sorts them.
    EXPECT_EQ(input("\x1b[A"), QByteArray(R"({"bytes":"G1tB","type":"terminal.input"})" "\n"));
    EXPECT_EQ(resize(120, 40), QByteArray(R"({"cols":120,"rows":40,"type":"terminal.resize"})" "\n"));
    EXPECT_EQ(scroll("up"), QByteArray(R"({"direction":"up","lines":12,"type":"terminal.scroll"})" "\n"));
    EXPECT_EQ(mouse("down", 99, 29, 6),
              QByteArray(R"({"action":"down","button":"left","column":99,"modifiers":6,"row":29,"type":"terminal.mouse"})" "\n"));
    EXPECT_EQ(release(), QByteArray(R"({"type":"terminal.release"})" "\n"));
    // 3000 bytes become 4000 Base64 characters, enough to show an encoder that wraps its lines.
    // The final line break belongs to the record and is cut off before the search.
    EXPECT_FALSE(input(QByteArray(3000, 'a')).chopped(1).contains('\n'));
}
