/*
 * Exercises the WebSocket client for the local app server: choice of socket path, connecting,
 * upgrade handshake, framing, numbered calls, deadlines and cancellation. The fixture tests share
 * a fake server at the default socket path; typically a test installs an answer for a method,
 * opens a connection, makes a call and compares the result or the exact failure sentence. Opening
 * already covers the upgrade and the initialize exchange, so handlers for these must be set
 * beforehand, and the first call a test makes has id 2. The last two tests run no fake server: one
 * feeds the frame reader from memory, the other listens on a bare socket that never replies.
 */
#include "bridges/CodexLocalServer.h"

#include "support/FakeCodexServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using CodexLocalServer::Connection;

namespace {

// A path of exactly `bytes` UTF-8 bytes under a short folder of /tmp.
QString pathOfLength(const QString& folder, qsizetype bytes)
{
    // The length is counted in encoded bytes because that is what a socket address holds. Each 's'
    // adds one byte, so the loop stops exactly at `bytes`, provided the folder and its slash are
    // shorter: the 14 bytes of /tmp/cx-XXXXXX plus a slash take 88 more to reach 103.
    QString path = folder + "/";
    while (path.toUtf8().size() < bytes) {
        path += 's';
    }
    return path;
}

// Bytes that do not parse, or that hold an array, give an empty object.
QJsonObject json(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

// Tests that expect a failure use open(); those that merely need a working connection use
// connect(). The server belongs to the fixture, so its records of handshakes, messages and frames
// add up over the connections of one test.
class CodexConnection : public testing::Test {
protected:
    Result<std::unique_ptr<Connection>> open(CodexLocalServer::CancelFlag cancel = {})
    {
        return Connection::open(CodexLocalServer::socketPath(), std::move(cancel));
    }

    // Opens a connection that must succeed.
    std::unique_ptr<Connection> connect()
    {
        // A failure is noted with EXPECT and returned as null, because ASSERT cannot be used in a
        // function that returns a value. Callers have to check the pointer before using it.
        auto opened = open();
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().toStdString());
        return opened.ok() ? std::move(opened).value() : nullptr;
    }

    // Answers `method` with these raw bytes, written in one piece.
    void answerRaw(const QString& method, const std::function<QByteArray(const QJsonValue& id)>& bytes)
    {
        // The reply must echo the id of the request at hand, and ids go up with each call, so the
        // bytes are built when the request arrives. `bytes` is captured by value because the
        // handler runs after this function has returned.
        server.on(method, [bytes](FakeCodexServer::Peer& peer, const QJsonObject& request) {
            peer.send(bytes(request.value("id")));
        });
    }

    static QByteArray replyFrame(const QJsonValue& id, const QJsonObject& result)
    {
        return FakeCodexServer::text(QJsonObject{{"id", id}, {"result", result}});
    }

    FakeCodexServer server{CodexLocalServer::socketPath()};
};

TEST(CodexSocketPath, FollowsAnAbsoluteCodexHomeWithoutNormalising)
{
    // The value is joined as it stands, so "/srv/codex/" gives a double slash. An empty optional
    // means that the variable is not set at all, as opposed to being set to an empty text.
    const struct {
        const char* name;
        std::optional<QString> codexHome;
        QString expected;
    } cases[] = {
        {"unset", std::nullopt, QDir::homePath() + "/.codex/app-server-control/app-server-control.sock"},
        {"trailing slash", QString("/srv/codex/"), "/srv/codex//app-server-control/app-server-control.sock"},
        // Empty or relative counts as unset, as for every reader of CODEX_HOME.
        {"set but empty", QString(""), QDir::homePath() + "/.codex/app-server-control/app-server-control.sock"},
        {"relative", QString("codex"), QDir::homePath() + "/.codex/app-server-control/app-server-control.sock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.set("CODEX_HOME", c.codexHome);
        EXPECT_EQ(CodexLocalServer::socketPath(), c.expected);
    }
}

TEST(CodexSocketPath, ConversationIDsAreHyphenatedUUIDsOfEitherCase)
{
    EXPECT_TRUE(CodexLocalServer::isConversationID("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    EXPECT_TRUE(CodexLocalServer::isConversationID("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    // Near misses, each breaking one rule: empty, a digit short, braces, no hyphens, a letter
    // outside hexadecimal, and an underscore for a hyphen. QUuid itself reads the braced form, so
    // the check has to be stricter than that parser.
    for (const char* bad : {"", "3f2504e0-4f89-11d3-9a0c-0305e82c330", "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}",
                            "3f2504e04f8911d39a0c0305e82c3301", "3f2504e0-4f89-11d3-9a0c-0305e82c330g",
                            "3f2504e0_4f89-11d3-9a0c-0305e82c3301"}) {
        EXPECT_FALSE(CodexLocalServer::isConversationID(bad)) << bad;
    }
}

TEST(CodexSocketPath, PathsUpTo103BytesConnectLongerOnesFailBeforeConnecting)
{
    // A short folder is needed here: a long default temporary path could use up the 103 bytes by
    // itself.
    QTemporaryDir folder("/tmp/cx-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    // With the closing zero this makes 104 bytes, which fits the socket address on macOS (104) as
    // well as on Linux (108).
    FakeCodexServer longest(pathOfLength(folder.path(), 103));
    ASSERT_TRUE(longest.isListening());
    EXPECT_TRUE(Connection::open(longest.path()).ok());

    // Nobody listens at this path, so an attempt to connect would have said "unavailable". The
    // length sentence shows that the check comes first.
    const auto tooLong = Connection::open(pathOfLength(folder.path(), 104));
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error(), "Codex socket path is too long.");
}

// Whatever stands at the path without a server behind it, the answer is the same sentence.
TEST(CodexSocketPath, NoServerIsUnavailable)
{
    QTemporaryDir folder("/tmp/cx-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    const QString plainFile = folder.filePath("plain");
    // The temporary closes at once and leaves an empty ordinary file.
    QFile(plainFile).open(QIODevice::WriteOnly);
    // A socket file left behind by a server that has gone.
    const QString stale = folder.filePath("stale.sock");
    {
        // bind() creates the socket file and close() does not remove it, so the path stays behind
        // with no listener.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(stale).constData());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // In order: the default path, where this test starts no server; a name that does not exist; a
    // path that runs through an ordinary file; the ordinary file itself; and the abandoned socket.
    // The system reports different errors for these, and the client folds them into one.
    for (const QString& path : {CodexLocalServer::socketPath(), folder.filePath("missing.sock"),
                                plainFile + "/below.sock", plainFile, stale}) {
        const auto opened = Connection::open(path);
        ASSERT_FALSE(opened.ok()) << path.toStdString();
        EXPECT_EQ(opened.error(), "The local Codex server is unavailable.") << path.toStdString();
    }
}

TEST_F(CodexConnection, HandshakeSendsExactlyTheRequestWithAFreshKey)
{
    ASSERT_TRUE(connect());
    ASSERT_TRUE(connect());
    const QList<QByteArray> requests = server.handshakeRequests();
    ASSERT_EQ(requests.size(), 2);
    QList<QByteArray> keys;
    for (const QByteArray& request : requests) {
        const QList<QByteArray> lines = request.split('\n');
        // Six lines of text, the empty line that ends the header and the empty piece after the
        // last line break make eight.
        ASSERT_EQ(lines.size(), 8) << request.toStdString();
        EXPECT_EQ(lines.mid(0, 4), QList<QByteArray>({"GET / HTTP/1.1\r", "Host: localhost\r", "Upgrade: websocket\r",
                                                      "Connection: Upgrade\r"}));
        ASSERT_TRUE(lines[4].startsWith("Sec-WebSocket-Key: "));
        EXPECT_EQ(lines.mid(5), QList<QByteArray>({"Sec-WebSocket-Version: 13\r", "\r", ""}));
        // "Sec-WebSocket-Key: " is 19 characters long, and chopped(1) takes off the carriage
        // return. Sixteen bytes make six Base64 groups of four, hence 24 characters.
        const QByteArray key = lines[4].mid(19).chopped(1);
        EXPECT_EQ(key.size(), 24);
        EXPECT_EQ(QByteArray::fromBase64(key).size(), 16);
        keys.append(key);
    }
    // The accept value is computed from the key, so with a fixed key an old reply would still
    // match a new request.
    EXPECT_NE(keys[0], keys[1]);
}

TEST_F(CodexConnection, HandshakeRepliesAreCheckedForStatusAndAcceptValue)
{
    // An empty `failure` means that the opening must succeed, including the initialize exchange
    // after the upgrade. The client wants HTTP/1.1 with status 101 and the right accept value; the
    // words after the status and the name of the header carrying the value do not matter.
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&)> reply;
        std::optional<QString> failure;
    } cases[] = {
        {"accept value in any header", [](const QByteArray& key) {
             return "HTTP/1.1 101 OK\r\nX-Anything: " + FakeCodexServer::acceptFor(key) + "\r\n\r\n";
         }, std::nullopt},
        {"protocol 1.0", [](const QByteArray& key) {
             return "HTTP/1.0 101 Switching Protocols\r\nSec-WebSocket-Accept: " + FakeCodexServer::acceptFor(key) + "\r\n\r\n";
         }, "Codex refused the local connection."},
        {"another accept value", [](const QByteArray&) {
             // The value is well formed but belongs to another key, so only a comparison with the
             // key just sent can reject it.
             return QByteArray("HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: "
                               "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
         }, "Codex refused the local connection."},
        {"a header of 8,192 bytes with its empty line", [](const QByteArray& key) {
             QByteArray header = "HTTP/1.1 101 OK\r\nSec-WebSocket-Accept: " + FakeCodexServer::acceptFor(key) + "\r\nX: ";
             // The 4 stands for the closing "\r\n\r\n", so the header is exactly 8,192 bytes with
             // its end included.
             header += QByteArray(8192 - header.size() - 4, 'x') + "\r\n\r\n";
             return header;
         }, std::nullopt},
        {"a header that reaches 8,192 bytes without its end", [](const QByteArray& key) {
             QByteArray header = "HTTP/1.1 101 OK\r\nSec-WebSocket-Accept: " + FakeCodexServer::acceptFor(key) + "\r\nX: ";
             // One more 'x' than above makes 8,193 bytes: the first 8,192 stop just before the
             // final line feed, so the end has not been seen when the limit is reached.
             header += QByteArray(8192 - header.size() - 3, 'x') + "\r\n\r\n";
             return header;
         }, "Invalid Codex handshake."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandshake(c.reply);
        const auto opened = open();
        EXPECT_EQ(opened.ok(), !c.failure);
        if (c.failure && !opened.ok()) {
            EXPECT_EQ(opened.error(), *c.failure);
        }
    }
}

TEST_F(CodexConnection, InitializeIsRequestOneThenInitializedThenCallsCountOn)
{
    const auto connection = connect();
    ASSERT_TRUE(connection);
    const auto result = connection->call("account/rateLimits/read", {});
    ASSERT_TRUE(result.ok());

    // Opening has already sent two messages. "initialized" is a notification without an id and
    // does not use up a number, so the first call gets 2.
    const QList<QJsonObject> messages = server.messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], json(R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"skelbrune",)"
                                R"("version":"0.1"},"capabilities":{"experimentalApi":true}}})"));
    EXPECT_EQ(messages[1], json(R"({"method":"initialized"})"));
    EXPECT_EQ(messages[2], json(R"({"id":2,"method":"account/rateLimits/read","params":{}})"));
}

TEST_F(CodexConnection, EveryClientFrameIsFinalMaskedAndUsesTheShortestLength)
{
    const auto connection = connect();
    ASSERT_TRUE(connection);
    // In the WebSocket format a length up to 125 fits into one byte. From 126 to 65,535 a marker
    // and two bytes are used, making three, and from 65,536 a marker and eight bytes, making nine.
    // The sizes sit on both sides of each border.
    const struct {
        qsizetype size;
        int lengthBytes;
    } cases[] = {{0, 1}, {125, 1}, {126, 3}, {65535, 3}, {65536, 9}};
    for (const auto& c : cases) {
        // Opcode 2 tells these frames apart from the text frames that the client sends by itself.
        ASSERT_TRUE(connection->frame(QByteArray(c.size, 'a'), 2).ok());
    }
    // Writing a frame does not mean that the server has read it yet, so the test waits for the
    // count. The extra two are initialize and initialized.
    ASSERT_TRUE(server.waitFor([&] { return server.frames().size() == 2 + std::size(cases); }));
    const QList<FakeCodexServer::ClientFrame> frames = server.frames();
    QSet<QByteArray> keys;
    for (const auto& frame : frames) {
        EXPECT_TRUE(frame.fin);
        EXPECT_TRUE(frame.masked);
        EXPECT_EQ(frame.maskKey.size(), 4);
        keys.insert(frame.maskKey);
    }
    // Random keys of four bytes may repeat by chance, so the seven frames are only required to
    // show more than one.
    EXPECT_GT(keys.size(), 1) << "a fresh key for each frame";
    EXPECT_EQ(frames[0].opcode, 1);
    EXPECT_EQ(frames[1].opcode, 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& frame = frames[static_cast<qsizetype>(i) + 2];
        EXPECT_EQ(frame.opcode, 2);
        EXPECT_EQ(frame.lengthBytes, cases[i].lengthBytes) << cases[i].size;
        EXPECT_EQ(frame.payload, QByteArray(cases[i].size, 'a'));
    }
}

TEST_F(CodexConnection, MessagesBeforeTheReplyGoToOnEventInOrder)
{
    // Everything goes out in one write, so the client must find the borders of the frames itself.
    // Id 99 belongs to no call. The "odd" message carries the right id but also a method, which
    // makes it a request from the server, so the call has to go on to the last message.
    answerRaw("thread/read", [](const QJsonValue& id) {
        return FakeCodexServer::text(QJsonObject{{"method", "turn/started"}, {"params", QJsonObject{}}})
            + FakeCodexServer::text(QJsonObject{{"id", "srv-1"}, {"method", "item/tool/requestUserInput"}})
            + FakeCodexServer::frame(1, "[1,2]")
            + FakeCodexServer::text(QJsonObject{{"id", 99}, {"result", QJsonObject{}}})
            + FakeCodexServer::text(QJsonObject{{"id", id}, {"method", "odd"}, {"result", QJsonObject{}}})
            + replyFrame(id, QJsonObject{{"ok", true}});
    });
    const auto connection = connect();
    ASSERT_TRUE(connection);
    QList<QJsonObject> events;
    connection->setOnEvent([&](const QByteArray& bytes) { events.append(json(bytes)); });
    const auto result = connection->call("thread/read", {});
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(*result, QJsonObject({{"ok", true}}));
    // Five messages come before the reply, and the array is not an object, which leaves four.
    ASSERT_EQ(events.size(), 4) << "the array is dropped";
    EXPECT_EQ(events[0].value("method"), "turn/started");
    EXPECT_EQ(events[1].value("id"), "srv-1");
    EXPECT_EQ(events[2].value("id"), 99);
    EXPECT_EQ(events[3].value("method"), "odd");

    // An empty callback is allowed, so the client must check it before use. The answer is rebuilt
    // with the new id, so the second call completes as well.
    connection->setOnEvent({});
    EXPECT_TRUE(connection->call("thread/read", {}).ok()) << "without onEvent the others are dropped";
}

TEST_F(CodexConnection, PingsAreAnsweredAndFragmentsJoined)
{
    answerRaw("thread/read", [](const QJsonValue& id) {
        const QByteArray reply = QJsonDocument(QJsonObject{{"id", id}, {"result", QJsonObject{{"text", "joined"}}}})
                                     .toJson(QJsonDocument::Compact);
        // The last piece takes everything from 2 * third onwards, so a length that does not divide
        // by three loses no bytes.
        const qsizetype third = reply.size() / 3;
        // Opcode 1 starts a text, 0 continues it, 9 is a ping and 10 a pong; `false` marks a frame
        // that is not the last. Control frames may come between fragments, so they have to be
        // handled without disturbing the text collected so far.
        return FakeCodexServer::frame(9, "are you there") + FakeCodexServer::frame(1, reply.left(third), false)
            + FakeCodexServer::frame(10, "stray pong") + FakeCodexServer::frame(9, "between")
            + FakeCodexServer::frame(0, reply.mid(third, third), false) + FakeCodexServer::frame(0, reply.mid(2 * third));
    });
    const auto connection = connect();
    ASSERT_TRUE(connection);
    const auto result = connection->call("thread/read", {});
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result->value("text"), "joined");
    // The call can return before the server has noted the pongs, hence the wait.
    ASSERT_TRUE(server.waitFor([&] {
        int pongs = 0;
        for (const auto& frame : server.frames()) {
            pongs += frame.opcode == 10 ? 1 : 0;
        }
        return pongs == 2;
    }));
    QList<QByteArray> pongs;
    for (const auto& frame : server.frames()) {
        if (frame.opcode == 10) {
            EXPECT_TRUE(frame.masked);
            pongs.append(frame.payload);
        }
    }
    // A pong repeats the payload of its ping, and the order is kept. The stray pong from the
    // server gets no answer.
    EXPECT_EQ(pongs, QList<QByteArray>({"are you there", "between"}));
}

TEST_F(CodexConnection, SizeLimitsHoldBeforeAnythingLargeIsRead)
{
    // JSON allows spaces after the value, so the accepted replies are padded to the exact byte
    // count and still parse.
    const struct {
        const char* name;
        std::function<QByteArray(const QJsonValue&)> answer;
        std::optional<QString> failure;
    } cases[] = {
        {"16-bit length of 65,535", [](const QJsonValue& id) {
             QByteArray reply = "{\"id\":" + QByteArray::number(id.toInt()) + ",\"result\":{}}";
             reply.append(QByteArray(65535 - reply.size(), ' '));
             return FakeCodexServer::header(0x81, 65535, 3) + reply;
         }, std::nullopt},
        {"64-bit length of exactly 16,000,000", [](const QJsonValue& id) {
             QByteArray reply = "{\"id\":" + QByteArray::number(id.toInt()) + ",\"result\":{}}";
             reply.append(QByteArray(16'000'000 - reply.size(), ' '));
             return FakeCodexServer::header(0x81, 16'000'000, 9) + reply;
         }, std::nullopt},
        {"64-bit length of 16,000,001", [](const QJsonValue&) {
             // Only the header is sent. A client that tried to read the payload first would end
             // with the time-out sentence instead of this one.
             return FakeCodexServer::header(0x81, 16'000'001, 9);
         }, "Codex history response is too large."},
        {"64-bit length past every limit", [](const QJsonValue&) {
             // With all 64 bits set this would be -1 as a signed number and slip under a plain
             // upper limit, so it has to be compared before any conversion to a signed type.
             return FakeCodexServer::header(0x81, ~quint64(0), 9);
         }, "Codex history response is too large."},
        {"fragments adding up past 16,000,000", [](const QJsonValue&) {
             // Neither fragment is too large alone, but 10,000,000 + 6,000,001 is one over. The
             // sum has its own check, with a different sentence from that for a single frame.
             return FakeCodexServer::frame(1, QByteArray(10'000'000, ' '), false)
                 + FakeCodexServer::frame(0, QByteArray(6'000'001, ' '));
         }, "Unsupported Codex frame."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerRaw("thread/read", c.answer);
        const auto connection = connect();
        ASSERT_TRUE(connection);
        const auto result = connection->call("thread/read", {});
        EXPECT_EQ(result.ok(), !c.failure);
        if (c.failure && !result.ok()) {
            EXPECT_EQ(result.error(), *c.failure);
        }
    }
}

TEST_F(CodexConnection, MalformedFramesAndRepliesFailWithTheirSentence)
{
    // The close payload is status 1000. In the masked frame 0x80 sets the mask bit on a length of
    // 2, so "abcd" takes the place of the key and "{}" is the payload. \xc3 needs a continuation
    // byte, which \x28 is not, and \xed\xa0\x80 would encode the surrogate U+D800, which UTF-8
    // forbids.
    const struct {
        const char* name;
        QByteArray frames;  // the first call on a connection has id 2
        QString failure;
    } cases[] = {
        {"binary frame", FakeCodexServer::frame(2, "{}"), "Unsupported Codex frame."},
        {"reserved opcode", FakeCodexServer::frame(3, "{}"), "Unsupported Codex frame."},
        {"close frame", FakeCodexServer::frame(8, "\x03\xe8"), "Codex closed the connection."},
        {"masked server frame", FakeCodexServer::header(0x81, 0x80 | 2, 1) + "abcd{}", "Invalid masked Codex server frame."},
        {"invalid UTF-8", FakeCodexServer::frame(1, "{\"id\":2,\"result\":{\"t\":\"\xc3\x28\"}}"),
         "Codex sent a message that is not valid UTF-8."},
        {"UTF-8 surrogate", FakeCodexServer::frame(1, "{\"id\":2,\"result\":{\"t\":\"\xed\xa0\x80\"}}"),
         "Codex sent a message that is not valid UTF-8."},
        {"not JSON", FakeCodexServer::frame(1, "{\"id\":2,"), ""},
        {"error with a message", FakeCodexServer::frame(1, R"({"id":2,"error":{"message":"thread not found"}})"),
         "thread not found"},
        {"error without a message", FakeCodexServer::frame(1, R"({"id":2,"error":{}})"), "Codex history request failed."},
        {"result that is an array", FakeCodexServer::frame(1, R"({"id":2,"result":[]})"), "Invalid Codex response."},
        {"no result", FakeCodexServer::frame(1, R"({"id":2})"), "Invalid Codex response."},
        {"closed in the middle of a frame", FakeCodexServer::header(0x81, 50, 1) + "{\"id\":", "Codex connection closed or timed out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray frames = c.frames;
        // Hanging up after the bytes keeps a client that wants more from waiting for the time-out,
        // and it produces the cut-off frame of the last case: 50 bytes announced, six sent.
        server.on("thread/read", [frames](FakeCodexServer::Peer& peer, const QJsonObject&) {
            peer.send(frames);
            peer.hangUp();
        });
        const auto connection = connect();
        ASSERT_TRUE(connection);
        const auto result = connection->call("thread/read", {});
        ASSERT_FALSE(result.ok());
        // An empty `failure` marks the case where the parser's own wording follows in brackets, so
        // only the fixed beginning is compared.
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(result.error().startsWith("Codex sent a reply that could not be read as JSON (")) << result.error().toStdString();
        } else {
            EXPECT_EQ(result.error(), c.failure);
        }
    }
}

TEST_F(CodexConnection, DeadlinesAndCancellationEndReads)
{
    auto cancel = std::make_shared<CodexLocalServer::Cancel>();
    // The reply stops half way; the read under way notices the cancellation before it waits again.
    server.on("thread/read", [cancel](FakeCodexServer::Peer& peer, const QJsonObject&) {
        // The header promises 100 bytes and six follow, so the client is left inside the payload.
        peer.send(FakeCodexServer::header(0x81, 100, 1) + "{\"id\":");
        // Without this wait the cancellation could come before the client has begun to read the
        // reply.
        peer.waitUntilRead();
        cancel->cancel();
        // Two more bytes make eight of the hundred, so the read cannot finish and only the
        // cancellation can end it.
        peer.send("2,");
    });
    auto opened = open(cancel);
    ASSERT_TRUE(opened.ok());
    const auto interrupted = opened.value()->call("thread/read", {});
    ASSERT_FALSE(interrupted.ok());
    EXPECT_EQ(interrupted.error(), "Codex history request timed out.");

    const auto connection = connect();
    ASSERT_TRUE(connection);
    // The deadline has passed by the time message() looks at it. No request is outstanding, so
    // without that check the read would wait for the socket time-out and give another sentence.
    connection->setDeadline(std::chrono::steady_clock::now());
    const auto late = connection->message();
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "Codex history request exceeded its time or size limit.");

    // An hour rules out the deadline, so the same sentence now comes from the size: one byte over
    // 16,000,000.
    connection->setDeadline(std::chrono::steady_clock::now() + std::chrono::hours(1));
    const auto huge = connection->receive(16'000'001);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "Codex history request exceeded its time or size limit.");
    // A request for nothing succeeds without waiting, although the server has sent no more bytes.
    // The two refusals before it have not made the connection unusable.
    EXPECT_TRUE(connection->receive(0).ok());
}

TEST_F(CodexConnection, AServerThatNeverAnswersTimesOutAtTheSocketLimit)
{
    // The request is taken and the connection stays open, so the client sees neither data nor an
    // end, and its socket time-out has to end the call.
    server.on("thread/read", [](FakeCodexServer::Peer&, const QJsonObject&) {});
    const auto connection = connect();
    ASSERT_TRUE(connection);
    const auto result = connection->call("thread/read", {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Codex connection closed or timed out.");

    // Empty bytes as the handshake reply put the same silence before the upgrade, so the opening
    // itself has to time out.
    server.setHandshake([](const QByteArray&) { return QByteArray(); });
    const auto silent = open();
    ASSERT_FALSE(silent.ok());
    EXPECT_EQ(silent.error(), "Codex connection closed or timed out.");
}

TEST_F(CodexConnection, AFailedInitializeFailsTheOpening)
{
    // The upgrade still succeeds and only the first request is refused. The caller gets the
    // server's own words and no connection.
    server.on("initialize", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        peer.fail(request.value("id"), "Not initialized: unsupported client.");
    });
    const auto opened = open();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "Not initialized: unsupported client.");
}

} // namespace

// The frame reader alone, fed from memory: it must refuse a length before asking for its bytes, so a
// hostile length is never allocated.
TEST(CodexFrames, LengthsAreRefusedBeforeTheirBytesAreAskedFor)
{
    // 2^63 - 1 is the largest length that stays positive as a signed number, so a check of the
    // sign alone would let it through. Three bytes and then messageLimit - 2 add up to one over
    // the limit. The WebSocket format allows a ping at most 125 bytes and does not let it be
    // split, which the last two cases break.
    const struct {
        const char* name;
        QByteArray stream;
        QString failure;
    } cases[] = {
        {"length near 2^63", FakeCodexServer::header(0x81, (quint64(1) << 63) - 1, 9), "Codex history response is too large."},
        {"fragments past the limit", FakeCodexServer::frame(1, QByteArray(3, ' '), false)
             + FakeCodexServer::header(0x00, CodexLocalServer::messageLimit - 2, 9),
         "Unsupported Codex frame."},
        {"ping over 125 bytes", FakeCodexServer::header(0x89, 126, 3), "Unsupported Codex frame."},
        {"unfinished ping", FakeCodexServer::frame(9, "p", false), "Unsupported Codex frame."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qsizetype at = 0;
        qsizetype largest = 0;
        // Plays the socket: it hands out the next `count` bytes and remembers the largest request.
        // Asking for more than is left gives "Closed.", which no case expects, so a reader that
        // goes on to a refused payload fails on the sentence as well as on the size.
        const auto receive = [&](qsizetype count) -> Result<QByteArray> {
            largest = std::max(largest, count);
            if (count > c.stream.size() - at) {
                return Failure{QString(), 0, QStringLiteral("Closed.")};
            }
            at += count;
            return c.stream.mid(at - count, count);
        };
        const auto result = CodexLocalServer::readMessage(receive, [](const QByteArray&) -> Status { return Done{}; });
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.failure);
        // The largest permitted request is the eight bytes of a long length field; the first
        // fragment's payload of three stays below that.
        EXPECT_LE(largest, 8) << "no request for the refused payload";
    }
}

// A server that takes the connection and never answers the handshake: cancelling from another thread
// ends the opening at once (the quit does this to the request worker), not at the socket time-out.
TEST(CodexCancel, EndsTheHandshakeWithASilentServer)
{
    const QTemporaryDir folder(QDir::tempPath() + "/codex-silent-XXXXXX");
    const QByteArray path = (folder.path() + "/s.sock").toUtf8();
    const platform::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so the copied path is followed by a closing zero as long as it is
    // shorter than sun_path.
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // From here on the system completes a connection even before accept() is called, so the opener
    // can get as far as sending its request.
    ASSERT_EQ(::listen(listener.get(), 1), 0);

    const auto cancel = std::make_shared<CodexLocalServer::Cancel>();
    // Written by the opener thread and read only after join(), so it needs no lock.
    QString failure;
    std::thread opener([&] {
        const auto opened = Connection::open(QString::fromUtf8(path), cancel);
        failure = opened.ok() ? QString("opened") : opened.error();
    });
    // The whole upgrade request has arrived: the opener now waits for the reply.
    const platform::UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
    QByteArray request;
    char buffer[1024];
    // A stream may deliver the request in pieces, and its empty line marks the end. An error or a
    // closed connection leaves the loop, so an opener that gave up early cannot keep the test
    // here.
    while (!request.endsWith("\r\n\r\n")) {
        const ssize_t count = ::recv(peer.get(), buffer, sizeof buffer, 0);
        if (count <= 0) {
            break;
        }
        request.append(buffer, count);
    }
    EXPECT_TRUE(request.startsWith("GET / HTTP/1.1\r\n"));
    // `peer` is still open and has sent nothing, so the opener has no reply or closed connection
    // to react to.
    cancel->cancel();
    opener.join();
    // Either sentence of a cancelled read (before or inside its wait); a socket time-out says
    // "Codex connection closed or timed out." instead.
    EXPECT_TRUE(failure == "Codex history request timed out."
                || failure == "Codex history request exceeded its time or size limit.")
        << failure.toStdString();
}
