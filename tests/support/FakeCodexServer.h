#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A Codex app server for tests: a real server on a Unix socket in a temporary folder, on threads of its
// own, speaking the WebSocket handshake and framing with JSON-RPC inside. Out of the box it answers the
// handshake correctly and the methods the app uses from a small table of conversations; tests replace
// the handshake or any method's answer, push raw frames, and read back every frame the client sent.
class FakeCodexServer final {
public:
    // One frame as the client sent it, unmasked.
    struct ClientFrame {
        quint8 opcode = 0;
        bool fin = false;
        bool masked = false;
        QByteArray maskKey;
        int lengthBytes = 0;  // 1, 3 or 9: the length field's form
        QByteArray payload;
    };

    // One open connection, as a handler sees it. Writes are whole: nothing interleaves inside one.
    class Peer {
    public:
        virtual ~Peer() = default;
        virtual void send(const QByteArray& bytes) = 0;
        virtual void hangUp() = 0;
        // Returns once the client has read every byte sent so far (or the connection is gone).
        virtual void waitUntilRead() = 0;
        void text(const QJsonObject& message) { send(FakeCodexServer::text(message)); }
        void reply(const QJsonValue& id, const QJsonObject& result)
        {
            text(QJsonObject{{"id", id}, {"result", result}});
        }
        void fail(const QJsonValue& id, const QString& message)
        {
            text(QJsonObject{{"id", id}, {"error", QJsonObject{{"code", -32600}, {"message", message}}}});
        }
    };
    // Answers one request (or notification) of the client; runs on the connection's thread.
    using Handler = std::function<void(Peer& peer, const QJsonObject& message)>;
    // The reply header to a handshake with `key`; an empty result says nothing at all.
    using Handshake = std::function<QByteArray(const QByteArray& key)>;

    // Listens on `path` (its folder is made). The socket file is removed at destruction.
    explicit FakeCodexServer(const QString& path);
    ~FakeCodexServer();
    FakeCodexServer(const FakeCodexServer&) = delete;
    FakeCodexServer& operator=(const FakeCodexServer&) = delete;

    [[nodiscard]] bool isListening() const { return m_listener >= 0; }
    [[nodiscard]] const QString& path() const { return m_path; }

    // ---- Scripting ----
    void setHandshake(Handshake handshake);
    void on(const QString& method, Handler handler);
    // Conversations for the built-in answers: "thread/read", "thread/resume" and the loaded list (in the
    // order added, `pageSize` ids a page), and each conversation's turns, newest first.
    void addThread(const QJsonObject& thread, bool loaded = true);
    void setTurns(const QString& threadID, const QJsonArray& newestFirst);
    void setPageSize(int size);
    void setRateLimits(const QJsonObject& result);
    // Answers the requests of `method` with `results` in turn, the last one again once they run out; a
    // result holding "error" (a text) fails that request with it. Pages of "data" and "nextCursor" alike.
    void script(const QString& method, const QList<QJsonObject>& results);
    // Writes `bytes` as they are to every open connection.
    void broadcast(const QByteArray& bytes);

    // ---- What happened ----
    [[nodiscard]] int connectionsAccepted() const;
    [[nodiscard]] QList<QByteArray> handshakeRequests() const;
    [[nodiscard]] QList<ClientFrame> frames() const;
    // Every JSON object message received, in order.
    [[nodiscard]] QList<QJsonObject> messages() const;
    // The methods of the requests and notifications received, in order.
    [[nodiscard]] QStringList methods() const;
    // The "params" of every request of `method`, in order.
    [[nodiscard]] QList<QJsonObject> requests(const QString& method) const;
    // Waits (bounded against a hung test, not timed) until `condition` holds; true when it did.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

    // ---- Frames as the server writes them (never masked) ----
    static QByteArray frame(quint8 opcode, const QByteArray& payload, bool fin = true);
    // A frame header alone: byte 0 as given, then `length` in the given form (1, 3 or 9 bytes).
    static QByteArray header(quint8 byte0, quint64 length, int lengthBytes);
    static QByteArray text(const QJsonObject& message);
    static QByteArray acceptFor(const QByteArray& key);

    struct State;

private:
    class Connection;

    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);

    QString m_path;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::shared_ptr<State> m_state;
    std::thread m_acceptThread;
};
