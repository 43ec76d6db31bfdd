/*
 * Checks the Herdr socket client against a fake server on a local Unix socket: opening a
 * connection, handing out lines, one-shot pane reads and the long-lived event stream. The calls
 * are coroutines, so each is wrapped in a Running, which starts it, runs the event loop until it
 * ends and keeps the result. Tests usually wait until the fake has seen a connection or request
 * before they cancel, write or move the clock, so that the call is known to be at the intended
 * step. Timeout tests create the manual clock before the call and step it to just below the limit,
 * then onto it.
 */
#include "hub/HerdrSocket.h"

#include "platform/UniqueFd.h"

#include "support/FakeHerdrSocket.h"
#include "support/JsonText.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

// A call under way; the event loop runs while the test waits for it.
template <typename T>
class Running {
public:
    // QCoro tasks start eagerly, so the call may already have ended when the constructor returns.
    explicit Running(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        // The coroutine takes the task and the shared pointer by value. Both then live in its
        // frame, and the place for the result stays valid for as long as the coroutine runs.
        m_keeper = capture(std::move(task), m_state);
    }
    [[nodiscard]] bool done() const { return m_state->out.has_value(); }
    // Runs the event loop until the call has ended (a generous bound keeps a hang from stalling the run).
    [[nodiscard]] bool finish() const
    {
        // A call that has already ended will not quit a loop started now, so entering it would
        // wait out the whole bound.
        if (!done()) {
            QEventLoop loop;
            // The loop is the timer's context object, so a shot still pending when the loop is
            // destroyed is dropped.
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            m_state->loop = &loop;
            loop.exec();
            // The loop is a local variable. Without this reset, a call ending after the bound
            // would quit a destroyed loop.
            m_state->loop = nullptr;
        }
        // False means the bound ran out first, which is why callers assert on the result before
        // they read the value.
        return done();
    }
    // Valid only once done() is true, because dereferencing an empty optional is undefined.
    [[nodiscard]] const T& value() const { return *m_state->out; }

private:
    // The optional doubles as the completion flag. The loop pointer is set only while finish() is
    // blocked in exec().
    struct State {
        std::optional<T> out;
        QEventLoop* loop = nullptr;
    };
    static QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        // The result is stored before the loop is told to quit, so finish() finds done() true when
        // exec() returns.
        state->out = co_await std::move(task);
        if (state->loop) {
            state->loop->quit();
        }
    }
    std::shared_ptr<State> m_state;
    QCoro::Task<> m_keeper;
};

// Events are processed while polling, so the fake and the call under test can both progress. The
// bound is in real time and does not follow the manual clock.
bool until(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

QString socketPath() { return TestEnvironment::path(QStringLiteral("herdr/session.sock")); }

// The marker for success lets a table hold one expected string for good and bad outcomes alike.
QString errorOf(const Status& status) { return status ? QStringLiteral("<ok>") : status.error(); }

// A listener that never accepts: connections queue up and nothing is ever read from them.
platform::UniqueFd deafListener(const QString& path)
{
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    // Zeroing the structure supplies the null terminator after the copied path bytes.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The backlog lets a client connect although nobody accepts. ADD_FAILURE is used because the
    // ASSERT macros need a function returning void.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd.get(), 4) != 0) {
        ADD_FAILURE() << "cannot listen on " << path.toStdString();
    }
    return fd;
}

} // namespace

TEST(HerdrSocket, PathLimitsAreCheckedBeforeConnecting)
{
    // The limit counts UTF-8 bytes: 103 pass and 104 fail, with or without wide characters. The
    // last case is the one that a count of characters would wrongly let through.
    const struct {
        qsizetype bytes;
        bool wide;
        bool accepted;
    } cases[] = {
        {103, false, true},
        {103, true, true},
        {104, false, false},
        {104, true, false}, // 103 characters, 104 bytes
    };
    for (const auto& c : cases) {
        const QString path = FakeHerdrSocket::pathOfLength(TestEnvironment::home(), c.bytes, c.wide);
        // The fake listens on the refused paths too, so a refusal cannot be explained by a missing
        // server.
        FakeHerdrSocket fake(path);
        ASSERT_TRUE(fake.isListening()) << path.toStdString();
        Running read(HerdrSocket::read(path, QStringLiteral("p1"), QStringLiteral("visible")));
        ASSERT_TRUE(read.finish());
        if (c.accepted) {
            ASSERT_TRUE(read.value()) << read.value().error().toStdString();
            EXPECT_EQ(read.value().value(), QStringLiteral("pane text"));
        } else {
            EXPECT_EQ(read.value().error(), QStringLiteral("Invalid Herdr socket path."));
            // One pass of the event loop gives the fake a chance to accept a pending connection;
            // without it a count of zero would prove little.
            QTest::qWait(0);
            EXPECT_EQ(fake.connectionsAccepted(), 0);
        }
    }
}

TEST(HerdrSocket, OpeningFailures)
{
    FakeHerdrSocket fake(socketPath());
    // In order: a relative path, an empty one, one with an embedded null character, and a
    // well-formed one where nobody listens. Cut at its null character, the third would equal the
    // fake's own path and connect, so it has to be refused as a whole.
    const struct {
        QString path;
        QString error;
    } cases[] = {
        {QStringLiteral("herdr/session.sock"), QStringLiteral("Invalid Herdr socket path.")},
        {QString(), QStringLiteral("Invalid Herdr socket path.")},
        {socketPath() + QChar(0) + QStringLiteral("x"), QStringLiteral("Invalid Herdr socket path.")},
        {TestEnvironment::path(QStringLiteral("nobody.sock")), QStringLiteral("Herdr socket is unavailable.")},
    };
    for (const auto& c : cases) {
        const auto opened = HerdrSocket::Wire::open(c.path);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), c.error) << c.path.toStdString();
    }
    QTest::qWait(0);
    EXPECT_EQ(fake.connectionsAccepted(), 0);
}

TEST(HerdrSocket, LinesArrivingTogetherAreHandedOutOneByOne)
{
    FakeHerdrSocket fake(socketPath());
    auto opened = HerdrSocket::Wire::open(socketPath());
    ASSERT_TRUE(opened);
    const auto wire = std::move(opened).value();
    // A connect can succeed while the connection is still queued, so the test waits for the accept
    // before it writes.
    ASSERT_TRUE(until([&] { return fake.openConnections() == 1; }));

    fake.write("first\nsecond\n");
    Running first(wire->next(std::nullopt));
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.value().value(), QByteArray("first"));

    // The second line is already buffered: no receive, so the closed peer does not matter yet.
    fake.closeConnections();
    ASSERT_TRUE(until([&] { return fake.openConnections() == 0; }));
    Running second(wire->next(std::nullopt));
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.value().value(), QByteArray("second"));

    // The buffer is empty now, so this call has to receive and only here meets the closed
    // connection.
    Running third(wire->next(std::nullopt));
    ASSERT_TRUE(third.finish());
    EXPECT_EQ(third.value().error(), QStringLiteral("Herdr disconnected."));
}

TEST(HerdrSocket, PaneReadJoinsAReplySentInPieces)
{
    FakeHerdrSocket fake(socketPath());
    // The cuts fall inside the key "result" and inside the text value, and the line feed comes
    // only with the last piece. No piece can be parsed alone.
    fake.setAnswer(QStringLiteral("pane.read"),
                   FakeHerdrSocket::split({R"({"id":"read","res)", R"(ult":{"text":"joined )", "text\"}}\n"}));
    Running read(HerdrSocket::read(socketPath(), QStringLiteral("w1:p2"), QStringLiteral("visible")));
    ASSERT_TRUE(read.finish());
    ASSERT_TRUE(read.value()) << read.value().error().toStdString();
    EXPECT_EQ(read.value().value(), QStringLiteral("joined text"));

    ASSERT_EQ(fake.rawRequests().size(), 1);
    const QByteArray raw = fake.rawRequests().constFirst();
    // No value in this request holds a space, so any space would come from formatting. The
    // comparison below works on parsed objects and could not notice it.
    EXPECT_FALSE(raw.contains(' ')) << "written compactly";
    EXPECT_EQ(fake.requests().constFirst(),
              jsonObject(R"({"id":"read","method":"pane.read",
                         "params":{"pane_id":"w1:p2","source":"visible","lines":200,"strip_ansi":true}})"));
    EXPECT_TRUE(until([&] { return fake.openConnections() == 0; })) << "the connection is closed after the call";
}

TEST(HerdrSocket, PaneReadFailures)
{
    // The second reply is complete JSON, yet closing the connection does not stand in for the
    // missing line feed. The third asks for one byte more than the buffer limit.
    const struct {
        const char* name;
        FakeHerdrSocket::Answer answer;
        QString error;
    } cases[] = {
        {"error reply", FakeHerdrSocket::reply(R"({"id":"read","error":{"message":"No such pane."}})"),
         QStringLiteral("No such pane.")},
        {"no line feed, then closed", {FakeHerdrSocket::Answer::Mode::Reply, {R"({"result":{"text":"x"}})"}, 0, true},
         QStringLiteral("Herdr disconnected.")},
        {"oversized", FakeHerdrSocket::flood(HerdrSocket::bufferLimit + 1),
         QStringLiteral("Herdr response exceeded its size limit.")},
    };
    for (const auto& c : cases) {
        FakeHerdrSocket fake(socketPath());
        fake.setAnswer(QStringLiteral("pane.read"), c.answer);
        Running read(HerdrSocket::read(socketPath(), QStringLiteral("p1"), QStringLiteral("visible")));
        ASSERT_TRUE(read.finish()) << c.name;
        ASSERT_FALSE(read.value()) << c.name;
        EXPECT_EQ(read.value().error(), c.error) << c.name;
    }
}

TEST(HerdrSocket, BadJsonRepliesFailTheReadWithoutCrashing)
{
    // The cases are plain text, invalid UTF-8 inside the text, a number where text is expected,
    // and an array at the top level. Only the failure is required, not a particular message.
    for (const QByteArray& line : {QByteArray("not json"), QByteArray(R"({"result":{"text":")") + "\xff\xfe" + "\"}}",
                                   QByteArray(R"({"result":{"text":5}})"), QByteArray("[]")}) {
        FakeHerdrSocket fake(socketPath());
        fake.setAnswer(QStringLiteral("pane.read"), FakeHerdrSocket::reply(line));
        Running read(HerdrSocket::read(socketPath(), QStringLiteral("p1"), QStringLiteral("visible")));
        ASSERT_TRUE(read.finish());
        EXPECT_FALSE(read.value()) << line.toStdString();
    }
}

TEST(HerdrSocket, SilenceTimesOutThreeSecondsAfterTheRequest)
{
    ManualClock clock;
    FakeHerdrSocket fake(socketPath());
    fake.setAnswer(QStringLiteral("pane.read"), FakeHerdrSocket::silent());
    Running read(HerdrSocket::read(socketPath(), QStringLiteral("p1"), QStringLiteral("visible")));
    // The request has to be out before the clock moves, since the limit is counted from it.
    ASSERT_TRUE(until([&] { return fake.requests().size() == 1; }));

    clock.advance(std::chrono::milliseconds(2999));
    QTest::qWait(0);
    EXPECT_FALSE(read.done());
    // This makes 2999 + 1 = 3000 ms, so the read fails on reaching the limit, not just after
    // passing it.
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(read.finish());
    EXPECT_EQ(read.value().error(), QStringLiteral("Herdr socket timed out."));
}

TEST(HerdrSocket, CancellingAPaneReadEndsIt)
{
    FakeHerdrSocket fake(socketPath());
    fake.setAnswer(QStringLiteral("pane.read"), FakeHerdrSocket::silent());
    const auto cancel = platform::Cancellation::create();
    Running read(HerdrSocket::read(socketPath(), QStringLiteral("p1"), QStringLiteral("visible"), cancel));
    // Seeing the request first means that the cancellation hits a read waiting for its reply, not
    // one still starting.
    ASSERT_TRUE(until([&] { return fake.requests().size() == 1; }));
    cancel->cancel();
    ASSERT_TRUE(read.finish());
    EXPECT_EQ(read.value().failure().kind, FailureKind::cancelled);
    EXPECT_TRUE(until([&] { return fake.openConnections() == 0; }));
}

TEST(HerdrSocket, EventStreamChecksTheProtocolVersion)
{
    // The caller expects protocol 7. The string "7", the fraction 7.5 and a missing value are all
    // refused, so nothing is converted or rounded to make it match.
    const struct {
        QByteArray reply;
        QString error;
    } cases[] = {
        {R"({"id":"ping","result":{"protocol":7}})", QStringLiteral("<ok>")},
        {R"({"id":"ping","result":{"protocol":"7"}})", QStringLiteral("Herdr API version changed.")},
        {R"({"id":"ping","result":{"protocol":8}})", QStringLiteral("Herdr API version changed.")},
        {R"({"id":"ping","result":{"protocol":7.5}})", QStringLiteral("Herdr API version changed.")},
        {R"({"id":"ping","result":{}})", QStringLiteral("Herdr API version changed.")},
    };
    for (const auto& c : cases) {
        FakeHerdrSocket fake(socketPath());
        fake.setAnswer(QStringLiteral("ping"), FakeHerdrSocket::reply(c.reply));
        const auto cancel = platform::Cancellation::create();
        int received = 0;
        Running stream(HerdrSocket::events(socketPath(), 7, {}, [&] { ++received; }, cancel));
        // A matching version leads to a callback and a mismatch ends the stream, so either outcome
        // stops the wait. The good stream stays open, which is why it is cancelled before
        // finish().
        ASSERT_TRUE(until([&] { return stream.done() || received > 0; })) << c.reply.toStdString();
        cancel->cancel();
        ASSERT_TRUE(stream.finish());
        if (c.error == QLatin1String("<ok>")) {
            // No event was emitted: the accepted subscription itself accounts for this one
            // callback.
            EXPECT_EQ(received, 1);
            EXPECT_EQ(stream.value().failure().kind, FailureKind::cancelled);
        } else {
            EXPECT_EQ(errorOf(stream.value()), c.error) << c.reply.toStdString();
            EXPECT_EQ(received, 0);
            EXPECT_EQ(fake.requests().size(), 1) << "no subscription after a failed ping";
        }
    }
}

TEST(HerdrSocket, SubscriptionNamesTheGeneralEventsThenEachPaneInOrder)
{
    FakeHerdrSocket fake(socketPath());
    const auto cancel = platform::Cancellation::create();
    // The panes are deliberately out of sorted order, so the check below shows that the caller's
    // order is kept.
    Running stream(HerdrSocket::events(socketPath(), FakeHerdrSocket::protocol, {"w2:p1", "w1:p9"}, [] {}, cancel));
    ASSERT_TRUE(until([&] { return fake.subscribers() == 1; }));
    cancel->cancel();
    ASSERT_TRUE(stream.finish());

    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(0), jsonObject(R"({"id":"ping","method":"ping","params":{}})"));
    EXPECT_EQ(fake.requests().at(1), jsonObject(R"({"id":"events","method":"events.subscribe","params":{"subscriptions":[
        {"type":"pane.created"},{"type":"pane.closed"},{"type":"pane.exited"},{"type":"pane.updated"},
        {"type":"pane.moved"},{"type":"pane.agent_detected"},
        {"type":"pane.agent_status_changed","pane_id":"w2:p1"},
        {"type":"pane.agent_status_changed","pane_id":"w1:p9"}]}})"));
}

TEST(HerdrSocket, SubscriptionErrorEndsTheStreamWithItsMessage)
{
    FakeHerdrSocket fake(socketPath());
    fake.setAnswer(QStringLiteral("events.subscribe"),
                   FakeHerdrSocket::reply(R"({"id":"events","error":{"message":"Too many subscribers, sorry"}})"));
    int received = 0;
    // The stream gets no cancellation here, so it has to end by itself. The server's message is
    // passed on unchanged, and the callback stays silent because the subscription was not
    // accepted.
    Running stream(HerdrSocket::events(socketPath(), FakeHerdrSocket::protocol, {}, [&] { ++received; }));
    ASSERT_TRUE(stream.finish());
    EXPECT_EQ(errorOf(stream.value()), QStringLiteral("Too many subscribers, sorry"));
    EXPECT_EQ(received, 0);
}

TEST(HerdrSocket, EventLinesCallBackAndOtherLinesAreSkipped)
{
    FakeHerdrSocket fake(socketPath());
    // The subscription reply and the first event in one write.
    fake.setAnswer(QStringLiteral("events.subscribe"),
                   FakeHerdrSocket::split({"{\"id\":\"events\",\"result\":{}}\n{\"event\":\"pane.created\"}\n"}));
    const auto cancel = platform::Cancellation::create();
    int received = 0;
    Running stream(HerdrSocket::events(socketPath(), FakeHerdrSocket::protocol, {"p1"}, [&] { ++received; }, cancel));
    // One callback is for the accepted subscription and one for the event that arrived with it, so
    // the rest of the buffer was not lost.
    ASSERT_TRUE(until([&] { return received == 2; }));

    fake.emitEvent(R"({"id":"events","result":{}})");
    fake.emitEvent(R"([{"event":"pane.updated"}])");
    fake.emitEvent(R"({"error":{"message":"ignored"}})");
    // Having the "event" key is enough, even with a null value. The three lines before it lack
    // that key at the top level and are skipped, so the count goes from 2 to 3. Sending the
    // counted line last shows that the others were already passed over.
    fake.emitEvent(R"({"event":null,"pane_id":"p1"})");
    ASSERT_TRUE(until([&] { return received == 3; }));
    EXPECT_TRUE(fake.drained());
    // Another pass of the event loop would bring out a late extra callback.
    QTest::qWait(0);
    EXPECT_EQ(received, 3);
    EXPECT_FALSE(stream.done());
    cancel->cancel();
    ASSERT_TRUE(stream.finish());
}

TEST(HerdrSocket, ALineThatIsNotJsonEndsTheStream)
{
    // An empty line, a bare number, a bare string, a cut-off object and invalid UTF-8 each end the
    // stream, whereas an array is merely skipped.
    for (const QByteArray& line : {QByteArray(), QByteArray("5"), QByteArray("\"text\""), QByteArray("{\"event\":"),
                                   QByteArray("{\"event\":\"\xc3\x28\"}")}) {
        FakeHerdrSocket fake(socketPath());
        int received = 0;
        Running stream(HerdrSocket::events(socketPath(), FakeHerdrSocket::protocol, {}, [&] { ++received; }));
        // The subscription is accepted first, so the bad line is met as part of the stream and not
        // as the subscription's reply.
        ASSERT_TRUE(until([&] { return received == 1; }));
        fake.emitEvent(line);
        ASSERT_TRUE(stream.finish()) << line.toStdString();
        ASSERT_FALSE(stream.value()) << line.toStdString();
        EXPECT_NE(stream.value().failure().kind, FailureKind::cancelled);
        EXPECT_FALSE(stream.value().error().isEmpty());
        EXPECT_EQ(received, 1);
        EXPECT_TRUE(until([&] { return fake.openConnections() == 0; }));
    }
}

TEST(HerdrSocket, CancellingEndsAWaitingStreamAndClosesItsSocket)
{
    FakeHerdrSocket fake(socketPath());
    const auto cancel = platform::Cancellation::create();
    Running stream(HerdrSocket::events(socketPath(), FakeHerdrSocket::protocol, {}, [] {}, cancel));
    ASSERT_TRUE(until([&] { return fake.subscribers() == 1; }));
    cancel->cancel();
    ASSERT_TRUE(stream.finish());
    // Cancelled while waiting for a line, the stream reports a cancelled failure; cancelled
    // between two lines, as in the flood test, it ends as a success.
    EXPECT_EQ(stream.value().failure().kind, FailureKind::cancelled);
    EXPECT_TRUE(until([&] { return fake.openConnections() == 0; }));
}

TEST(HerdrSocket, AFloodOfEventsIsFollowedAndCancelledFromTheCallback)
{
    FakeHerdrSocket fake(socketPath());
    const auto cancel = platform::Cancellation::create();
    int received = 0;
    Running stream(HerdrSocket::events(socketPath(), FakeHerdrSocket::protocol, {}, [&] {
        // The subscription is callback 1, so the count reaches 5000 at event number 4999.
        if (++received == 5000) {
            cancel->cancel();
        }
    }, cancel));
    ASSERT_TRUE(until([&] { return received == 1; }));
    QByteArray flood;
    for (int i = 0; i < 10000; ++i) {
        flood += "{\"event\":\"pane.updated\",\"n\":" + QByteArray::number(i) + "}\n";
    }
    fake.write(flood);
    ASSERT_TRUE(stream.finish());
    EXPECT_TRUE(stream.value()) << "cancelled between lines: ends normally";
    // More than 5000 events are still unhandled when the callback cancels. An exact count shows
    // that lines already received are not delivered after that.
    EXPECT_EQ(received, 5000);
    EXPECT_TRUE(until([&] { return fake.openConnections() == 0; }));
}

TEST(HerdrSocket, AWriteThatStaysBlockedFailsAfterThreeSeconds)
{
    ManualClock clock;
    // The listener has to stay open for the whole test: a closed peer would end the write early
    // instead of leaving it blocked.
    const auto listener = deafListener(TestEnvironment::path(QStringLiteral("deaf.sock")));
    auto opened = HerdrSocket::Wire::open(TestEnvironment::path(QStringLiteral("deaf.sock")));
    ASSERT_TRUE(opened);
    const auto wire = std::move(opened).value();
    // Far more than the socket buffers hold.
    const QJsonObject params{{QStringLiteral("pane_id"), QString(16 * 1024 * 1024, QLatin1Char('p'))}};
    Running sent(wire->send(QStringLiteral("read"), QStringLiteral("pane.read"), params));
    // This lets the send run until it is blocked before the clock moves.
    QTest::qWait(0);
    clock.advance(std::chrono::milliseconds(2999));
    QTest::qWait(0);
    EXPECT_FALSE(sent.done());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(sent.finish());
    EXPECT_EQ(errorOf(sent.value()), QStringLiteral("Herdr socket write failed."));
}

TEST(HerdrSocket, ALongSubscriptionIsWrittenAcrossManySends)
{
    FakeHerdrSocket fake(socketPath());
    QStringList panes;
    for (int i = 0; i < 10000; ++i) {
        // The names run from w0:p0 to w999:p9, all different.
        panes << QStringLiteral("w%1:p%2").arg(i / 10).arg(i % 10);
    }
    const auto cancel = platform::Cancellation::create();
    int received = 0;
    Running stream(HerdrSocket::events(socketPath(), FakeHerdrSocket::protocol, panes, [&] { ++received; }, cancel));
    // Also stopping when the stream ends makes a failed subscription show up at once instead of
    // after the full wait.
    ASSERT_TRUE(until([&] { return received == 1 || stream.done(); }));
    cancel->cancel();
    ASSERT_TRUE(stream.finish());
    ASSERT_EQ(fake.requests().size(), 2);
    const QJsonArray subscriptions =
        fake.requests().at(1).value("params").toObject().value("subscriptions").toArray();
    // Six general events plus 10000 panes make 10006 entries. Comparing the last name as well
    // shows that the tail of the request arrived intact.
    ASSERT_EQ(subscriptions.size(), 6 + panes.size());
    EXPECT_EQ(subscriptions.last().toObject().value("pane_id").toString(), panes.last());
}
