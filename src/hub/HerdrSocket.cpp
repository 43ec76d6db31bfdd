/*
 * Exchanges JSON lines with a session's Unix socket, either for one pane's text or for a lasting
 * stream of events. Both entry points open a Wire, send a request line and take the next line as
 * its reply; the stream first checks the protocol, then subscribes, then keeps taking lines. The
 * Wire buffers bytes that arrive behind a line, so the ping, the subscription and the events have
 * to go through the same one. Failures and cancellation travel upward as results, and the first of
 * them ends the call.
 */
#include "hub/HerdrSocket.h"

#include "model/HerdrProtocol.h"
#include "platform/Clock.h"
#include "platform/FdWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <array>

using platform::FdWait;

namespace HerdrSocket {

namespace {

// Time left until `deadline` on the shared clock; zero or less means it has come.
platform::Millis remaining(const QDateTime& deadline)
{
    return platform::Millis(platform::now().msecsTo(deadline));
}

// A fixed moment rather than a duration, so repeated waits share one budget: after 2 s of waiting,
// 1 s of the 3 s is left.
QDateTime replyDeadline() { return platform::now().addMSecs(replyTimeout.count()); }

QJsonArray subscriptions(const QStringList& panes)
{
    // The general types name no pane, while status changes are asked for pane by pane. Two panes
    // therefore give six plus two entries, and a pane outside the list gets no status entry.
    QJsonArray list;
    for (const char* type : {"pane.created", "pane.closed", "pane.exited", "pane.updated", "pane.moved",
                             "pane.agent_detected"}) {
        list.append(QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}});
    }
    for (const QString& pane : panes) {
        list.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("pane.agent_status_changed")},
                                {QStringLiteral("pane_id"), pane}});
    }
    return list;
}

// The parser's complaint about a line that is not a JSON object or array, worded as replies are.
Failure parseFailure(const QByteArray& line)
{
    // Parses the line a second time to get the error in the words HerdrProtocol uses for replies.
    // The fixed message covers a line which that call accepts although the caller's parse failed.
    const auto reply = HerdrProtocol::result(line);
    return reply.ok() ? HerdrProtocol::failure(QStringLiteral("Herdr returned invalid JSON.")) : reply.failure();
}

// Sends one request and reads its reply line within the reply time-out.
QCoro::Task<Result<QJsonObject>> exchange(Wire& wire, QString id, QString method, QJsonObject params,
                                          platform::CancelToken cancel)
{
    // `wire` is a reference and must outlive both awaits; the other arguments are held by value in
    // the coroutine. The reply's time starts only after the write has ended, so a slow write does
    // not shorten it.
    const Status sent = co_await wire.send(std::move(id), std::move(method), std::move(params), cancel);
    if (!sent) {
        co_return sent.failure();
    }
    const auto line = co_await wire.next(replyDeadline(), cancel);
    if (!line) {
        co_return line.failure();
    }
    co_return HerdrProtocol::result(*line);
}

bool isWholeNumber(const QJsonValue& value, int expected)
{
    // Compared as doubles, so 3.5 is not cut down to match 3. A missing value or the string "3"
    // fails isDouble().
    return value.isDouble() && value.toDouble() == static_cast<double>(expected);
}

} // namespace

Result<std::unique_ptr<Wire>> Wire::open(const QString& path)
{
    // The limit counts bytes, not characters: a slash and sixty two-byte letters make 121 bytes
    // and are refused.
    const QByteArray bytes = path.toUtf8();
    if (!bytes.startsWith('/') || bytes.size() > maxPathBytes) {
        return HerdrProtocol::failure(QStringLiteral("Invalid Herdr socket path."));
    }
    auto [socket, opened] = platform::UnixSocket::connect(bytes);
    switch (opened) {
    case platform::UnixSocket::Open::Connected:
        return std::make_unique<Wire>(std::move(socket));
    case platform::UnixSocket::Open::InvalidPath:
        return HerdrProtocol::failure(QStringLiteral("Invalid Herdr socket path."));
    case platform::UnixSocket::Open::CannotCreate:
        return HerdrProtocol::failure(QStringLiteral("Cannot open Herdr socket."));
    case platform::UnixSocket::Open::Unavailable:
    case platform::UnixSocket::Open::Busy:
        break;
    }
    return HerdrProtocol::failure(QStringLiteral("Herdr socket is unavailable."));
}

QCoro::Task<Status> Wire::send(QString id, QString method, QJsonObject params, platform::CancelToken cancel)
{
    const QJsonObject request{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    // Compact JSON escapes line feeds inside strings, so the one appended here is the only one and
    // marks the request's end.
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    const QDateTime deadline = replyDeadline();
    qsizetype written = 0;
    while (written < bytes.size()) {
        if (platform::isCancelled(cancel)) {
            co_return cancelledFailure();
        }
        // The socket may take part of the data. If 4,000 of 10,000 bytes went out, the next round
        // starts at byte 4,000, still under the same deadline.
        const auto transfer = m_socket.send(bytes.constData() + written, bytes.size() - written);
        if (transfer.io == platform::UnixSocket::Io::Transferred) {
            written += transfer.bytes;
            continue;
        }
        // Only a blocked socket with time left leads to a wait. A wait that times out goes round
        // to one more attempt, and if that blocks too, the spent deadline ends the loop here.
        const platform::Millis left = remaining(deadline);
        if (transfer.io != platform::UnixSocket::Io::WouldBlock || left.count() <= 0) {
            co_return HerdrProtocol::failure(QStringLiteral("Herdr socket write failed."));
        }
        const FdWait::Outcome woke = co_await FdWait(m_socket.fd(), FdWait::Direction::Write, left, cancel);  // trap 2
        if (woke == FdWait::Outcome::Cancelled) {
            co_return cancelledFailure();
        }
    }
    co_return Done{};
}

std::optional<QByteArray> takeLine(QByteArray& buffer, qsizetype& scanned)
{
    // With "ab" buffered nothing is found and `scanned` becomes 2. After "c\nd" arrives the search
    // starts at 2, finds index 3, returns "abc" and leaves "d" with `scanned` back at 0. A lone
    // line feed gives an empty line, which differs from nothing.
    const qsizetype end = buffer.indexOf('\n', scanned);
    if (end < 0) {
        scanned = buffer.size();
        return std::nullopt;
    }
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    scanned = 0;
    return line;
}

Result<bool> isEvent(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        return parseFailure(line);
    }
    return document.isObject() && document.object().contains(QStringLiteral("event"));
}

std::optional<QByteArray> Wire::takeLine()
{
    return HerdrSocket::takeLine(m_buffer, m_scanned);
}

QCoro::Task<Result<QByteArray>> Wire::next(std::optional<QDateTime> deadline, platform::CancelToken cancel)
{
    // Cancellation comes before the buffer: a cancelled caller gets no line even when one is
    // waiting.
    if (platform::isCancelled(cancel)) {
        co_return cancelledFailure();
    }
    std::array<char, receiveChunk> chunk{};
    while (true) {
        // The buffer is searched before any wait. Two lines can arrive in one chunk, and waiting
        // for the socket first would hold back the second until more bytes came.
        if (auto line = takeLine()) {
            co_return std::move(*line);
        }
        std::optional<platform::Millis> timeout;
        if (deadline) {
            timeout = remaining(*deadline);
            if (timeout->count() <= 0) {
                co_return HerdrProtocol::failure(QStringLiteral("Herdr socket timed out."));
            }
        }
        const auto woke = co_await FdWait(m_socket.fd(), FdWait::Direction::Read, timeout, cancel);
        // The token is asked as well as the outcome, so a cancel that coincides with readiness
        // still stops before the read.
        if (woke == FdWait::Outcome::Cancelled || platform::isCancelled(cancel)) {
            co_return cancelledFailure();
        }
        // The next round settles it: with the deadline reached it fails there, and if the wait
        // ended a little early it waits for the rest.
        if (woke == FdWait::Outcome::TimedOut) {
            continue;
        }
        const auto transfer = m_socket.receive(chunk.data(), receiveChunk);
        switch (transfer.io) {
        case platform::UnixSocket::Io::WouldBlock:
            continue;
        case platform::UnixSocket::Io::Closed:
        case platform::UnixSocket::Io::Failed:
            co_return HerdrProtocol::failure(QStringLiteral("Herdr disconnected."));
        case platform::UnixSocket::Io::Transferred:
            break;
        }
        m_buffer.append(chunk.data(), transfer.bytes);
        // The size was within the limit before this append, so the buffer peaks at one chunk above
        // it, 8,016,384 bytes.
        if (m_buffer.size() > bufferLimit) {
            m_buffer.clear();
            co_return HerdrProtocol::failure(QStringLiteral("Herdr response exceeded its size limit."));
        }
    }
}

QCoro::Task<Result<QString>> read(QString path, QString pane, QString source, platform::CancelToken cancel)
{
    auto opened = Wire::open(path);
    if (!opened) {
        co_return opened.failure();
    }
    const std::unique_ptr<Wire> wire = std::move(opened).value();
    const QJsonObject params{{QStringLiteral("pane_id"), pane},
                             {QStringLiteral("source"), source},
                             {QStringLiteral("lines"), 200},
                             {QStringLiteral("strip_ansi"), true}};
    // One request goes over this connection, so a constant id is enough; the next line is taken as
    // its reply.
    const Status sent = co_await wire->send(QStringLiteral("read"), QStringLiteral("pane.read"), params, cancel);
    if (!sent) {
        co_return sent.failure();
    }
    const auto line = co_await wire->next(replyDeadline(), cancel);
    if (!line) {
        co_return line.failure();
    }
    co_return HerdrProtocol::output(*line);
}

QCoro::Task<Status> events(QString path, int protocolVersion, QStringList panes, std::function<void()> receive,
                           platform::CancelToken cancel)
{
    auto opened = Wire::open(path);
    if (!opened) {
        co_return opened.failure();
    }
    const std::unique_ptr<Wire> wire = std::move(opened).value();

    const QJsonObject noParams;  // trap 1
    const auto ping = co_await exchange(*wire, QStringLiteral("ping"), QStringLiteral("ping"), noParams, cancel);
    if (!ping) {
        co_return ping.failure();
    }
    // Checked before subscribing, so no event is taken from a session that speaks another protocol
    // than the caller expects.
    if (!isWholeNumber(ping->value(QStringLiteral("protocol")), protocolVersion)) {
        co_return HerdrProtocol::failure(QStringLiteral("Herdr API version changed."));
    }
    const QJsonObject subscribe{{QStringLiteral("subscriptions"), subscriptions(panes)}};
    const auto subscribed =
        co_await exchange(*wire, QStringLiteral("events"), QStringLiteral("events.subscribe"), subscribe, cancel);
    if (!subscribed) {
        co_return subscribed.failure();
    }

    // Comes after the subscription is accepted, so what `receive` looks up now and the events that
    // follow leave no gap between them.
    receive();
    while (!platform::isCancelled(cancel)) {
        // No deadline here: a session may stay quiet for any length of time without that being a
        // failure.
        const auto line = co_await wire->next(std::nullopt, cancel);
        if (!line) {
            co_return line.failure();
        }
        const Result<bool> event = isEvent(*line);
        if (!event) {
            co_return event.failure();
        }
        if (*event) {
            receive();
        }
    }
    co_return Done{};
}

} // namespace HerdrSocket
