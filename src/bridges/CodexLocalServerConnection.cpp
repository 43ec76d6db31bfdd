/*
 * Opens a connection to the Codex server, upgrades it to a WebSocket and exchanges JSON-RPC
 * messages on it. Opening runs the HTTP upgrade first and then the initialize exchange, which is
 * itself an ordinary call. A call goes out through frame and write, then reads through message,
 * readMessage and receive until the reply with its own id turns up, handing other objects to the
 * event handler. The deadline and the cancel flag are shared by these steps: call renews the
 * deadline, receive checks both, and wait polls the socket together with the cancel descriptor.
 */
#include "bridges/CodexLocalServer.h"

#include "model/ConversationReference.h"
#include "model/HerdrProtocol.h"
#include "platform/ConfigFolders.h"
#include "platform/JsonWriter.h"
#include "platform/SecureRandom.h"
#include "platform/UnixSocket.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

// Our own WebSocket client (RFC 6455, client side) over a Unix socket, with JSON-RPC on top. Everything
// the server sends is bounded before it is read and checked before it is used.

namespace CodexLocalServer {

namespace {

constexpr qsizetype longestPathBytes = 104;  // the path with its ending zero byte
// The fixed GUID of RFC 6455: the server appends it to our key before hashing, which shows that it
// speaks WebSocket.
const QByteArray acceptSuffix = QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");

// Control opcodes have bit 0x08 set (8, 9 and 10) and data opcodes do not; readMessage tells them
// apart by that bit.
enum Opcode : quint8 { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

Failure fail(const char* sentence) { return HerdrProtocol::failure(QString::fromUtf8(sentence)); }

// Only names where the failure came from; isErrorReply goes by the failure's kind, not by this
// text.
const QString errorReplyDomain = QStringLiteral("Skelbrune.CodexErrorReply");

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        // The range allowed for the second byte. Some lead bytes narrow it, and that alone shuts
        // out overlong forms, surrogates and values that are too large.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte sequences start at
        // 0xC2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F
            // would be a surrogate, as ED A0 80 is U+D800.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            // F0 90 80 80 is U+10000, the first character that needs four bytes, and F4 8F BF BF
            // is U+10FFFF, the last there is.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes: with two left and extra at 2 it is cut short. This
        // also keeps the reads below inside the array.
        if (size - i <= extra) {
            return false;
        }
        if (data[i + 1] < low || data[i + 1] > high) {
            return false;
        }
        for (int k = 2; k <= extra; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// Reads the bytes most significant first, so 01 2C gives 300. Up to eight bytes fit, which is the
// longest length field of a frame.
quint64 bigEndian(const QByteArray& bytes)
{
    quint64 value = 0;
    for (const char byte : bytes) {
        value = (value << 8) | static_cast<unsigned char>(byte);
    }
    return value;
}

// The length part of a client frame's header, with the mask bit 0x80 set. 125 takes one byte (FD),
// 300 becomes FE 01 2C, and anything past 65535 becomes FF and eight bytes.
QByteArray lengthField(qsizetype length)
{
    QByteArray field;
    if (length <= 125) {
        field.append(static_cast<char>(0x80 | length));
        return field;
    }
    const int bytes = length <= 0xFFFF ? 2 : 8;
    // 254 is the mask bit plus 126, announcing two length bytes; 255 is the mask bit plus 127,
    // announcing eight.
    field.append(static_cast<char>(bytes == 2 ? 254 : 255));
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        field.append(static_cast<char>((static_cast<quint64>(length) >> shift) & 0xFF));
    }
    return field;
}

// Matches a reply's id by number: 7 matches 7, while the text "7" or a missing id does not.
bool isWholeNumber(const QJsonValue& value, qint64 expected)
{
    return value.isDouble() && value.toDouble() == static_cast<double>(expected);
}

} // namespace

Cancel::Cancel() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Cancel::cancel()
{
    // The exchange lets just the first caller go on to write. The flag is set before the
    // descriptor becomes readable, so a thread woken by it already finds isCancelled true.
    if (m_cancelled.exchange(true)) {
        return;
    }
    if (m_fd.valid()) {
        // wait polls this descriptor without reading it, so it stays readable and ends later waits
        // at once too.
        const eventfd_t one = 1;
        (void)::eventfd_write(m_fd.get(), one);
    }
}

CancelLink::CancelLink(platform::CancelToken token) : m_token(std::move(token))
{
    if (!m_token) {
        return;
    }
    // A token cancelled before the link was made is passed on here directly, without a
    // subscription.
    if (m_token->isCancelled()) {
        m_flag->cancel();
        return;
    }
    // The callback holds its own share of the flag and does not touch the link itself.
    m_subscription = m_token->subscribe([flag = m_flag] { flag->cancel(); });
}

CancelLink::~CancelLink()
{
    if (m_token) {
        m_token->unsubscribe(m_subscription);
    }
}

QString socketPath()
{
    return platform::ConfigFolders::codex() + QStringLiteral("/app-server-control/app-server-control.sock");
}

// Only "no such file" and "not a directory" count as absent. Another error, such as a folder that
// may not be searched, returns false and leaves the verdict to the connection attempt.
bool surelyAbsent(const QString& socket)
{
    const QByteArray name = socket.toUtf8();
    if (name.size() + 1 > longestPathBytes || name.contains('\0')) {
        return false;  // the connection says what is wrong with it
    }
    struct stat info {};
    return ::stat(name.constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

QString unavailable() { return QStringLiteral("The local Codex server is unavailable."); }

bool isConversationID(const QString& text) { return ConversationReference::isUUID(text); }

bool isErrorReply(const Failure& failure) { return failure.kind == FailureKind::errorReply; }

// The deadline starts here, so the handshake is already bounded before the first call sets a new
// one.
Connection::Connection(platform::UniqueFd fd, CancelFlag cancel)
    : m_fd(std::move(fd)), m_deadline(std::chrono::steady_clock::now() + callTime), m_cancel(std::move(cancel))
{
}

Result<std::unique_ptr<Connection>> Connection::open(const QString& socket, CancelFlag cancel)
{
    // A look at the path costs far less than a socket made and closed for nothing.
    if (surelyAbsent(socket)) {
        return HerdrProtocol::failure(unavailable());
    }
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return fail("Could not open the local Codex connection.");
    }
    // Bounds a send or recv that itself blocks in the system, separately from the poll in wait.
    timeval limit{};
    limit.tv_sec = socketTimeout.count();
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // Linux has no per-socket broken-pipe option: every send passes MSG_NOSIGNAL instead.

    const QByteArray path = socket.toUtf8();
    // The ending zero counts, so 103 bytes of UTF-8 pass and 104 do not. surelyAbsent returns
    // false for such a path, so it does reach this check.
    if (path.size() + 1 > longestPathBytes) {
        return fail("Codex socket path is too long.");
    }
    // A zero byte inside the path would silently name another socket. A server whose queue is full is
    // unavailable now: waiting for it to accept would hold the quit, which no cancel reaches inside connect.
    const bool connected = !path.contains('\0') && platform::UnixSocket::connectAtOnce(fd.get(), path);
    if (!connected) {
        return HerdrProtocol::failure(unavailable());
    }

    // The constructor is private, which rules out make_unique. The connection owns the descriptor
    // from here on, so a failed handshake or initialize closes it on return.
    std::unique_ptr<Connection> connection(new Connection(std::move(fd), std::move(cancel)));
    if (const Status shaken = connection->handshake(); !shaken) {
        return shaken.failure();
    }
    if (const Status initialized = connection->initialize(); !initialized) {
        return initialized.failure();
    }
    return connection;
}

// Sends the HTTP upgrade with a fresh random key and accepts the stream only if the reply carries
// the digest of that key. It must succeed before the first frame is sent.
Status Connection::handshake()
{
    const std::optional<QByteArray> random = platform::secureRandomBytes(16);
    if (!random) {
        return fail("Could not open the local Codex connection.");
    }
    const QByteArray key = random->toBase64();
    const QByteArray request = "GET / HTTP/1.1\r\n"
                               "Host: localhost\r\n"
                               "Upgrade: websocket\r\n"
                               "Connection: Upgrade\r\n"
                               "Sec-WebSocket-Key: "
        + key
        + "\r\n"
          "Sec-WebSocket-Version: 13\r\n\r\n";
    if (const Status sent = write(request); !sent) {
        return sent;
    }
    QByteArray header;
    // Reads one byte at a time, because a larger read could swallow the start of the first frame
    // and there is nowhere to put it back.
    while (!header.endsWith("\r\n\r\n")) {
        if (header.size() >= handshakeLimit) {
            return fail("Invalid Codex handshake.");
        }
        const Result<QByteArray> byte = receive(1);
        if (!byte) {
            return byte.failure();
        }
        header += *byte;
    }
    const QString text = QString::fromUtf8(header);
    const QString accept =
        QString::fromLatin1(QCryptographicHash::hash(key + acceptSuffix, QCryptographicHash::Sha1).toBase64());
    // The digest is searched for in the whole header, so the upper or lower case of the field's
    // name does not matter.
    if (!text.startsWith(QLatin1String("HTTP/1.1 101")) || !text.contains(accept)) {
        return fail("Codex refused the local connection.");
    }
    return Done{};
}

// Must follow the handshake and precede other calls. The closing "initialized" message has no id,
// so no reply is awaited.
Status Connection::initialize()
{
    const QJsonObject params{
        {QStringLiteral("clientInfo"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("skelbrune")}, {QStringLiteral("version"), QStringLiteral("0.1")}}},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("experimentalApi"), true}}},
    };
    const Result<QJsonObject> reply = call(QStringLiteral("initialize"), params);
    if (!reply) {
        return reply.failure();
    }
    return frame(platform::JsonWriter::write(QJsonObject{{QStringLiteral("method"), QStringLiteral("initialized")}}), text);
}

bool Connection::expired() const
{
    return std::chrono::steady_clock::now() >= m_deadline || (m_cancel && m_cancel->isCancelled());
}

// poll skips a negative descriptor, so -1 stands for having no cancel flag. Cancellation wins when
// both are ready. An interrupted poll starts again with the full three seconds, and any other poll
// error is reported as timedOut.
Connection::Wait Connection::wait(short events) const
{
    pollfd entries[2] = {{m_fd.get(), events, 0}, {m_cancel ? m_cancel->fd() : -1, POLLIN, 0}};
    int count = 0;
    do {
        count = ::poll(entries, 2, static_cast<int>(std::chrono::milliseconds(socketTimeout).count()));
    } while (count < 0 && errno == EINTR);
    if (entries[1].revents != 0) {
        return Wait::cancelled;
    }
    // Readable, writable or closed: the call that follows tells which.
    return count > 0 ? Wait::ready : Wait::timedOut;
}

Result<QJsonObject> Connection::call(const QString& method, const QJsonObject& params)
{
    // Each call gets its full time anew. Events arriving during the call do not extend it.
    m_deadline = std::chrono::steady_clock::now() + callTime;
    const qint64 id = ++m_nextID;
    const QJsonObject request{
        {QStringLiteral("id"), static_cast<double>(id)},
        {QStringLiteral("method"), method},
        {QStringLiteral("params"), params},
    };
    if (const Status sent = frame(platform::JsonWriter::write(request), text); !sent) {
        return sent.failure();
    }
    for (;;) {
        const Result<QByteArray> data = message();
        if (!data) {
            return data.failure();
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
        if (error.error != QJsonParseError::NoError) {
            return Failure{QStringLiteral("QJsonParseError"), static_cast<int>(error.error),
                           QStringLiteral("Codex sent a reply that could not be read as JSON (%1 at byte %2).")
                               .arg(error.errorString())
                               .arg(error.offset)};
        }
        if (!document.isObject()) {
            continue;
        }
        const QJsonObject object = document.object();
        // An object with a "method" is the server's own event or request. Its id may happen to
        // equal ours, so "method" is tested first and such a message is never taken for the reply.
        if (object.contains(QLatin1String("method")) || !isWholeNumber(object.value(QLatin1String("id")), id)) {
            if (m_onEvent) {
                m_onEvent(*data);
            }
            continue;
        }
        const QJsonValue replyError = object.value(QLatin1String("error"));
        if (replyError.isObject()) {
            const QJsonValue message = replyError.toObject().value(QLatin1String("message"));
            // The kind is what lets isErrorReply tell a refused call from a broken connection;
            // read depends on that difference.
            return Failure{errorReplyDomain, 1,
                           message.isString() ? message.toString() : QStringLiteral("Codex history request failed."),
                           FailureKind::errorReply};
        }
        const QJsonValue result = object.value(QLatin1String("result"));
        if (!result.isObject()) {
            return fail("Invalid Codex response.");
        }
        return result.toObject();
    }
}

Result<QByteArray> Connection::message()
{
    return readMessage([this](qsizetype count) { return receive(count); },
                       [this](const QByteArray& payload) { return frame(payload, pong); });
}

// Joins the parts of a message until one is marked as final: "ab" unfinished and then "cd"
// finished returns "abcd". A ping or pong between them leaves the buffer alone.
Result<QByteArray> readMessage(const Receive& receive, const AnswerPing& answerPing)
{
    QByteArray buffer;
    for (;;) {
        const Result<QByteArray> head = receive(2);
        if (!head) {
            return head.failure();
        }
        const auto byte0 = static_cast<unsigned char>(head->at(0));
        const auto byte1 = static_cast<unsigned char>(head->at(1));
        const bool finished = (byte0 & 0x80) != 0;
        const quint8 opcode = byte0 & 0x0F;
        if ((byte1 & 0x80) != 0) {
            return fail("Invalid masked Codex server frame.");
        }
        const bool control = (opcode & 0x08) != 0;
        quint64 length = byte1 & 0x7F;
        // A control frame is one whole frame of at most 125 bytes; anything else would be read unbounded
        // between data frames.
        if (control && (length > 125 || !finished)) {
            return fail("Unsupported Codex frame.");
        }
        // 126 and 127 are not lengths but say that two or eight length bytes follow. Control
        // frames with these values were refused above.
        if (length >= 126) {
            const Result<QByteArray> extended = receive(length == 126 ? 2 : 8);
            if (!extended) {
                return extended.failure();
            }
            length = bigEndian(*extended);
            // Eight bytes can announce almost 2^64. Refusing that here keeps the sum in the next
            // check from wrapping round to a small number.
            if (length > static_cast<quint64>(messageLimit)) {
                return fail("Codex history response is too large.");
            }
        }
        // The joined message is bounded before its next part is read, not after.
        if (!control && static_cast<quint64>(buffer.size()) + length > static_cast<quint64>(messageLimit)) {
            return fail("Unsupported Codex frame.");
        }
        // The length is at most messageLimit here, so the cast loses nothing. A length of 0 gives
        // an empty payload without touching the socket.
        const Result<QByteArray> payload = receive(static_cast<qsizetype>(length));
        if (!payload) {
            return payload.failure();
        }
        switch (opcode) {
        case continuation:
        case text:
            buffer += *payload;
            if (finished) {
                // Checked on the joined message and not per frame, since a frame may end in the
                // middle of a character.
                if (!isValidUtf8(buffer)) {
                    return fail("Codex sent a message that is not valid UTF-8.");
                }
                return buffer;
            }
            break;
        case ping:
            if (const Status answered = answerPing(*payload); !answered) {
                return answered.failure();
            }
            break;
        // Nothing to do, but its payload has been read, so the next header starts at the right
        // byte.
        case pong:
            break;
        case close:
            return fail("Codex closed the connection.");
        default:
            return fail("Unsupported Codex frame.");
        }
    }
}

Status Connection::frame(const QByteArray& payload, quint8 opcode)
{
    // RFC 6455 requires a new unpredictable mask for each client frame.
    const std::optional<QByteArray> mask = platform::secureRandomBytes(4);
    if (!mask) {
        return fail("Codex connection closed while writing.");
    }
    QByteArray bytes;
    // 14 is the longest header: two bytes, eight of extended length and four of mask.
    bytes.reserve(payload.size() + 14);
    // 0x80 marks the frame as final, as messages are sent whole: a text frame starts with 0x81.
    bytes.append(static_cast<char>(0x80 | (opcode & 0x0F)));
    bytes.append(lengthField(payload.size()));
    bytes.append(*mask);
    const qsizetype start = bytes.size();
    bytes.append(payload);
    char* data = bytes.data() + start;
    // Byte i is XORed with mask byte i % 4, in our copy, so the caller's payload stays as it was.
    for (qsizetype i = 0; i < payload.size(); ++i) {
        data[i] = static_cast<char>(data[i] ^ mask->at(i % 4));
    }
    return write(bytes);
}

// A send may take just part of the bytes, so the loop continues from what was sent. Cancellation,
// time-out and a closed peer all give the same failure, possibly with half a frame already out.
Status Connection::write(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (wait(POLLOUT) != Wait::ready) {
            return fail("Codex connection closed while writing.");
        }
        const ssize_t count =
            ::send(m_fd.get(), bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 1) {
            return fail("Codex connection closed while writing.");
        }
        sent += count;
    }
    return Done{};
}

Result<QByteArray> Connection::receive(qsizetype count)
{
    // Checked before allocating, so a bad count never sizes the buffer. An expired or cancelled
    // connection fails here even for a count of 0.
    if (expired() || count > messageLimit || count < 0) {
        return fail("Codex history request exceeded its time or size limit.");
    }
    QByteArray buffer(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        // Checked on each round, because a server sending a byte every two seconds would never
        // exceed the limit of a single wait.
        if (expired()) {
            return fail("Codex history request timed out.");
        }
        // Waits here rather than in recv, so that a cancellation ends the wait at once.
        const Wait waited = wait(POLLIN);
        if (waited == Wait::cancelled) {
            return fail("Codex history request timed out.");
        }
        if (waited == Wait::timedOut) {
            return fail("Codex connection closed or timed out.");
        }
        const ssize_t got = ::recv(m_fd.get(), buffer.data() + filled, static_cast<std::size_t>(count - filled), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the server closed its end; a partly filled buffer is then dropped.
        if (got < 1) {
            return fail("Codex connection closed or timed out.");
        }
        filled += got;
    }
    return buffer;
}

} // namespace CodexLocalServer
