/*
 * Speaks WebSocket over a Unix socket and answers JSON requests as a test tells it to. One thread
 * accepts clients, and each client gets a thread in `serve` that does the handshake, decodes
 * frames, joins fragments and passes whole messages to a test's handler or to the built-in
 * answers. What arrives is kept in `State` under one mutex; `record` makes a change there and
 * wakes `waitFor`. Shutdown ends the accepting thread before it joins the client threads.
 */
#include "support/FakeCodexServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// One accepted client: the socket and a lock that keeps each write whole.
class FakeCodexServer::Connection final : public FakeCodexServer::Peer {
public:
    explicit Connection(int fd) : m_fd(fd) {}
    // Closed with the last holder, so a push in progress never writes to a reused descriptor.
    ~Connection() override { ::close(m_fd); }
    // A copy would close the same descriptor twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    [[nodiscard]] int fd() const { return m_fd; }
    void send(const QByteArray& bytes) override
    {
        // Held over the whole loop, because one send may take only part of the bytes and another
        // thread's frame must not land in between.
        const std::lock_guard lock(m_writeMutex);
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end
            // the test process.
            const ssize_t count =
                ::send(m_fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // The rest is dropped without a report; `serve` notices a lost client at its next
            // read.
            if (count <= 0) {
                return;
            }
            sent += count;
        }
    }
    // Shuts down without closing: a thread blocked in recv wakes up, while the descriptor's number
    // stays taken until the last holder is gone.
    void hangUp() override { ::shutdown(m_fd, SHUT_RDWR); }
    void waitUntilRead() override
    {
        // The kernel's count of bytes the peer has not read yet; nothing signals its change.
        int unread = 0;
        while (::ioctl(m_fd, SIOCOUTQ, &unread) == 0 && unread > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    int m_fd;
    std::mutex m_writeMutex;
};

struct FakeCodexServer::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    Handshake handshake;
    QHash<QString, Handler> handlers;
    QList<QString> threadOrder;
    QHash<QString, QJsonObject> threads;
    QStringList loaded;
    QHash<QString, QJsonArray> turns;
    int pageSize = 100;
    QJsonObject rateLimits;
    int accepted = 0;
    QList<QByteArray> handshakes;
    QList<ClientFrame> frames;
    QList<QJsonObject> messages;
    // `open` loses a connection as soon as its `serve` ends, whereas `connections` keeps the
    // thread objects until the destructor joins them.
    std::vector<std::shared_ptr<Connection>> open;
    std::vector<std::thread> connections;
    bool stopping = false;

    std::uint64_t version = 0;  // counts the changes, so a waiter never misses one

    // `change` runs with the mutex held, so it must not call the server's getters or setters,
    // which lock it again.
    void record(const std::function<void()>& change)
    {
        {
            const std::lock_guard lock(mutex);
            change();
            ++version;
        }
        changed.notify_all();
    }
};

namespace {

// A single recv may return less than asked for, so it repeats until `count` bytes are in. False
// means end of stream or an error; a count of 0 succeeds without reading, as empty payloads need.
bool readExactly(int fd, char* data, qsizetype count)
{
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = ::recv(fd, data + filled, static_cast<size_t>(count - filled), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        filled += got;
    }
    return true;
}

std::optional<QByteArray> readBytes(int fd, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (!readExactly(fd, bytes.data(), count)) {
        return std::nullopt;
    }
    return bytes;
}

// The built-in answer to `method`: its result, or an object holding "error".
QJsonObject builtInAnswer(const FakeCodexServer::State& state, const QString& method, const QJsonObject& params)
{
    // Reads the state directly, so the caller must hold its mutex.
    const QString threadID = params.value("threadId").toString();
    if (method == "initialize") {
        return QJsonObject{{"userAgent", "fake-codex"}};
    }
    if (method == "thread/loaded/list") {
        // The cursor is the next start index as text. With five loaded ids and a page size of 2,
        // the pages start at 0, 2 and 4, and the cursors returned are "2", "4" and null.
        const int start = params.contains("cursor") ? params.value("cursor").toString().toInt() : 0;
        const QStringList page = state.loaded.mid(start, state.pageSize);
        const int next = start + static_cast<int>(page.size());
        return QJsonObject{{"data", QJsonArray::fromStringList(page)},
                           {"nextCursor", next < state.loaded.size() ? QJsonValue(QString::number(next))
                                                                     : QJsonValue(QJsonValue::Null)}};
    }
    // An unknown conversation falls through to the error at the end.
    if ((method == "thread/read" || method == "thread/resume") && state.threads.contains(threadID)) {
        return QJsonObject{{"thread", state.threads.value(threadID)}};
    }
    if (method == "thread/turns/list") {
        return QJsonObject{{"data", state.turns.value(threadID)}, {"nextCursor", QJsonValue::Null}};
    }
    if (method == "account/rateLimits/read") {
        return state.rateLimits;
    }
    return QJsonObject{{"error", QJsonObject{{"code", -32600}, {"message", "Unknown method or conversation."}}}};
}

} // namespace

FakeCodexServer::FakeCodexServer(const QString& path) : m_path(path), m_state(std::make_shared<State>())
{
    m_state->handshake = [](const QByteArray& key) {
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
            + acceptFor(key) + "\r\n\r\n";
    };
    QDir().mkpath(QFileInfo(path).absolutePath());
    // bind fails when the path exists, so a socket file left behind has to go first.
    QFile::remove(path);
    const QByteArray bytes = path.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, which the zeroed `address` supplies. One that
    // is too long leaves the server without a listener.
    if (bytes.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) {
        return;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0
        || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    m_listener = fd;
    // Started last, since the loop uses both the listener and the wake pipe.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

FakeCodexServer::~FakeCodexServer()
{
    std::vector<std::thread> connections;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        // Ends the blocked reads of the clients, so that their threads can finish.
        for (const auto& connection : m_state->open) {
            connection->hangUp();
        }
    }
    if (m_wake[1] >= 0) {
        const char byte = 1;
        (void)::write(m_wake[1], &byte, 1);
    }
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    {
        // Taken only after the accepting thread has ended, when no thread can be added any more.
        // The joins run without the lock, because each `serve` needs it in `finish`; joining under
        // it would deadlock.
        const std::lock_guard lock(m_state->mutex);
        connections.swap(m_state->connections);
    }
    for (std::thread& thread : connections) {
        thread.join();
    }
    for (const int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (m_listener >= 0) {
        QFile::remove(m_path);
    }
}

void FakeCodexServer::acceptLoop()
{
    for (;;) {
        // The wake pipe lets the destructor end a poll that has no timeout. After an interrupted
        // poll both `revents` are still 0, so the loop just polls again.
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Held from the check of `stopping` until the thread is stored. The destructor therefore
        // either finds this connection in `open` and hangs it up, or the client is turned away
        // here.
        const std::lock_guard lock(m_state->mutex);
        if (m_state->stopping) {
            ::close(fd);
            return;
        }
        ++m_state->accepted;
        auto connection = std::make_shared<Connection>(fd);
        m_state->open.push_back(connection);
        m_state->connections.emplace_back([this, connection] { serve(connection); });
        m_state->changed.notify_all();
    }
}

void FakeCodexServer::serve(const std::shared_ptr<Connection>& connection)
{
    Connection& peer = *connection;
    const int fd = connection->fd();
    // Every way out of `serve` goes through here. Removing the connection first keeps later
    // broadcasts from picking it up.
    const auto finish = [&] {
        m_state->record([&] { std::erase(m_state->open, connection); });
        peer.hangUp();
    };
    // The handshake request: up to its empty line.
    QByteArray request;
    char byte = 0;
    // Read byte by byte, so that frames sent right behind the request stay in the socket for the
    // loop below.
    while (!request.endsWith("\r\n\r\n")) {
        if (!readExactly(fd, &byte, 1)) {
            return finish();
        }
        request += byte;
    }
    m_state->record([&] { m_state->handshakes.append(request); });
    QByteArray key;
    for (const QByteArray& line : request.split('\n')) {
        if (line.startsWith("Sec-WebSocket-Key: ")) {
            // The header's name with colon and space is 19 characters; trimming drops the carriage
            // return left by the split.
            key = line.mid(19).trimmed();
        }
    }
    Handshake handshake;
    {
        const std::lock_guard lock(m_state->mutex);
        // Copied out so that it runs without the lock and may use the server itself.
        handshake = m_state->handshake;
    }
    const QByteArray reply = handshake(key);
    if (reply.isEmpty()) {
        // Says nothing; waits for the client to give up.
        while (readExactly(fd, &byte, 1)) {
        }
        return finish();
    }
    peer.send(reply);

    QByteArray message;
    for (;;) {
        const auto head = readBytes(fd, 2);
        if (!head) {
            return finish();
        }
        ClientFrame frame;
        // For example, 0x81 0x85 is a final frame (top bit) with opcode 1, masked, and 5 bytes
        // long.
        frame.fin = (head->at(0) & 0x80) != 0;
        frame.opcode = head->at(0) & 0x0F;
        frame.masked = (head->at(1) & 0x80) != 0;
        quint64 length = head->at(1) & 0x7F;
        frame.lengthBytes = 1;
        if (length >= 126) {
            // `lengthBytes` counts the whole length field: 126 announces two more bytes (3 in
            // all), 127 eight more (9 in all).
            frame.lengthBytes = length == 126 ? 3 : 9;
            const auto extended = readBytes(fd, frame.lengthBytes - 1);
            if (!extended) {
                return finish();
            }
            length = 0;
            for (const char b : *extended) {
                // Highest byte first: 0x01 0x2C gives 1 * 256 + 44 = 300. The cast keeps bytes
                // from 0x80 up from being sign-extended.
                length = (length << 8) | static_cast<unsigned char>(b);
            }
        }
        if (frame.masked) {
            const auto key = readBytes(fd, 4);
            if (!key) {
                return finish();
            }
            frame.maskKey = *key;
        }
        const auto payload = readBytes(fd, static_cast<qsizetype>(length));
        if (!payload) {
            return finish();
        }
        frame.payload = *payload;
        for (qsizetype i = 0; frame.masked && i < frame.payload.size(); ++i) {
            frame.payload[i] = static_cast<char>(frame.payload[i] ^ frame.maskKey[i % 4]);
        }
        // Recorded already unmasked and before any handling, so `frames` also lists pings, closes
        // and ignored opcodes.
        m_state->record([&] { m_state->frames.append(frame); });
        // A ping may come between two fragments, so it is answered without touching `message`.
        if (frame.opcode == 9) {
            peer.send(FakeCodexServer::frame(10, frame.payload));
            continue;
        }
        if (frame.opcode == 8) {
            return finish();
        }
        if (frame.opcode != 0 && frame.opcode != 1) {
            continue;
        }
        // A fragmented message begins with opcode 1 and goes on with opcode 0; it is parsed only
        // once the final frame is in.
        message += frame.payload;
        if (!frame.fin) {
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(message).object();
        message.clear();
        // Also skips text that isn't a JSON object, which parses to an empty one.
        if (object.isEmpty()) {
            continue;
        }
        // Recorded before the answer goes out, so a test that has seen the reply finds the request
        // in `messages`.
        m_state->record([&] { m_state->messages.append(object); });
        const QString method = object.value("method").toString();
        if (method.isEmpty()) {
            continue;  // a response of the client
        }
        Handler handler;
        {
            const std::lock_guard lock(m_state->mutex);
            handler = m_state->handlers.value(method);
        }
        // A handler takes precedence over the built-in answer, gets notifications too, and must
        // send any reply itself. It runs without the lock, so it may call the server.
        if (handler) {
            handler(peer, object);
            continue;
        }
        if (!object.contains("id")) {
            continue;  // notifications need no answer
        }
        const QJsonValue id = object.value("id");
        const QJsonObject params = object.value("params").toObject();
        QJsonObject answer;
        {
            const std::lock_guard lock(m_state->mutex);
            answer = builtInAnswer(*m_state, method, params);
        }
        if (answer.contains("error")) {
            answer.insert("id", id);
            peer.text(answer);
        } else {
            peer.reply(id, answer);
        }
    }
}

void FakeCodexServer::setHandshake(Handshake handshake)
{
    m_state->record([&] { m_state->handshake = std::move(handshake); });
}

void FakeCodexServer::on(const QString& method, Handler handler)
{
    m_state->record([&] { m_state->handlers.insert(method, std::move(handler)); });
}

void FakeCodexServer::addThread(const QJsonObject& thread, bool loaded)
{
    m_state->record([&] {
        const QString id = thread.value("id").toString();
        m_state->threads.insert(id, thread);
        // Adding the same id again replaces the conversation, but lists the id once more when
        // `loaded` is set.
        if (loaded) {
            m_state->loaded.append(id);
        }
    });
}

void FakeCodexServer::setTurns(const QString& threadID, const QJsonArray& newestFirst)
{
    m_state->record([&] { m_state->turns.insert(threadID, newestFirst); });
}

void FakeCodexServer::script(const QString& method, const QList<QJsonObject>& results)
{
    // Shared, because `serve` copies the handler for each message and all copies must advance one
    // count.
    auto next = std::make_shared<std::atomic_int>(0);
    on(method, [results, next](Peer& peer, const QJsonObject& message) {
        // The last result repeats: three results are used as 0, 1, 2, 2 and so on. An empty list
        // gives -1 and thus an empty object.
        const int index = std::min(next->fetch_add(1), int(results.size()) - 1);
        const QJsonObject result = index >= 0 ? results.at(index) : QJsonObject();
        const QJsonValue id = message.value("id");
        if (result.value("error").isString()) {
            peer.fail(id, result.value("error").toString());
        } else {
            peer.reply(id, result);
        }
    });
}

QList<QJsonObject> FakeCodexServer::requests(const QString& method) const
{
    QList<QJsonObject> found;
    for (const QJsonObject& message : messages()) {
        // Notifications have no id and are left out; a request without params yields an empty
        // object.
        if (message.value("method").toString() == method && message.contains("id")) {
            found.append(message.value("params").toObject());
        }
    }
    return found;
}

void FakeCodexServer::setPageSize(int size)
{
    m_state->record([&] { m_state->pageSize = size; });
}

void FakeCodexServer::setRateLimits(const QJsonObject& result)
{
    m_state->record([&] { m_state->rateLimits = result; });
}

void FakeCodexServer::broadcast(const QByteArray& bytes)
{
    std::vector<std::shared_ptr<Connection>> open;
    {
        const std::lock_guard lock(m_state->mutex);
        // The copied pointers keep the descriptors open while sending, and a slow client doesn't
        // hold up the state's mutex.
        open = m_state->open;
    }
    // Through each connection's own lock, so a push never splits a reply being written.
    for (const auto& connection : open) {
        connection->send(bytes);
    }
}

int FakeCodexServer::connectionsAccepted() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->accepted;
}

QList<QByteArray> FakeCodexServer::handshakeRequests() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->handshakes;
}

QList<FakeCodexServer::ClientFrame> FakeCodexServer::frames() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->frames;
}

QList<QJsonObject> FakeCodexServer::messages() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->messages;
}

QStringList FakeCodexServer::methods() const
{
    QStringList result;
    for (const QJsonObject& message : messages()) {
        if (message.contains("method")) {
            result.append(message.value("method").toString());
        }
    }
    return result;
}

bool FakeCodexServer::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::uint64_t seen = 0;
        {
            const std::lock_guard lock(m_state->mutex);
            // Read before the condition is checked: a change during the check makes `version`
            // differ from `seen`, so the wait below returns at once. The condition runs unlocked
            // and may call the getters.
            seen = m_state->version;
        }
        if (condition()) {
            return true;
        }
        std::unique_lock lock(m_state->mutex);
        if (!m_state->changed.wait_until(lock, deadline, [&] { return m_state->version != seen; })) {
            lock.unlock();
            // Time is up; one last check catches a condition that came true without a recorded
            // change.
            return condition();
        }
    }
}

QByteArray FakeCodexServer::frame(quint8 opcode, const QByteArray& payload, bool fin)
{
    // Picks the shortest form: 125 bytes take 1, 126 to 65535 take 3, and 65536 or more take 9.
    const int form = payload.size() <= 125 ? 1 : payload.size() <= 0xFFFF ? 3 : 9;
    return header(static_cast<quint8>((fin ? 0x80 : 0) | opcode), static_cast<quint64>(payload.size()), form) + payload;
}

// Writes the length in the form asked for, even a longer one than needed: 5 in form 3 becomes 126,
// 0, 5. Form 1 fits lengths up to 125, since 126 and 127 announce a longer field.
QByteArray FakeCodexServer::header(quint8 byte0, quint64 length, int lengthBytes)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(byte0));
    if (lengthBytes == 1) {
        bytes.append(static_cast<char>(length));
        return bytes;
    }
    bytes.append(static_cast<char>(lengthBytes == 3 ? 126 : 127));
    // Form 3 shifts by 8 and 0, form 9 by 56 down to 0, which puts the highest byte first.
    for (int shift = (lengthBytes - 2) * 8; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((length >> shift) & 0xFF));
    }
    return bytes;
}

QByteArray FakeCodexServer::text(const QJsonObject& message)
{
    return frame(1, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QByteArray FakeCodexServer::acceptFor(const QByteArray& key)
{
    // The WebSocket handshake wants the raw digest in Base64, not its hex text.
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}
