#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalSocket;

// A Herdr session socket for tests: a real server on a Unix socket, on the test's event loop, that
// answers each request as its scenario says for the request's method.
class FakeHerdrSocket final : public QObject {
    Q_OBJECT
public:
    // How the fake answers one method.
    struct Answer {
        enum class Mode { Reply, Silent, Flood };
        Mode mode = Mode::Reply;
        // Reply: each element goes out in its own write, the next only after the client has read the last.
        // One element may hold several lines, or a line without its line feed.
        QList<QByteArray> writes;
        // Flood: this many bytes without a line feed.
        qsizetype floodBytes = 0;
        // Close the connection once everything is written.
        bool hangUp = false;
    };
    [[nodiscard]] static Answer reply(const QByteArray& line) { return {Answer::Mode::Reply, {line + '\n'}, 0, false}; }
    [[nodiscard]] static Answer split(QList<QByteArray> writes) { return {Answer::Mode::Reply, std::move(writes), 0, false}; }
    [[nodiscard]] static Answer silent() { return {Answer::Mode::Silent, {}, 0, false}; }
    [[nodiscard]] static Answer flood(qsizetype bytes) { return {Answer::Mode::Flood, {}, bytes, false}; }

    static constexpr int protocol = 7;

    // Listens on `path`, which must not exist yet. Out of the box it answers "ping" with protocol 7,
    // "events.subscribe" with an empty result and "pane.read" with the text "pane text".
    explicit FakeHerdrSocket(const QString& path, QObject* parent = nullptr);
    ~FakeHerdrSocket() override;

    // A path of exactly `bytes` UTF-8 bytes: `folder`, "/", then padding. The padding starts with "é"
    // (two bytes) when `wide` is set, so characters and bytes differ.
    [[nodiscard]] static QString pathOfLength(const QString& folder, qsizetype bytes, bool wide = false);

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] QString path() const { return m_path; }

    void setAnswer(const QString& method, Answer answer) { m_answers.insert(method, std::move(answer)); }

    // Writes `bytes` as they are to every open connection.
    void write(const QByteArray& bytes);
    // Writes `line` and a line feed to every connection that has subscribed to events.
    void emitEvent(const QByteArray& line);
    // Closes every open connection from this side.
    void closeConnections();

    // Requests received so far, in order; rawRequests() are the lines as they came, without line feed.
    [[nodiscard]] QList<QJsonObject> requests() const { return m_requests; }
    [[nodiscard]] QList<QByteArray> rawRequests() const { return m_raw; }
    [[nodiscard]] int connectionsAccepted() const { return m_accepted; }
    [[nodiscard]] int openConnections() const;
    [[nodiscard]] int subscribers() const;
    // True when the clients have read every byte written to them so far.
    [[nodiscard]] bool drained() const;

private:
    struct Connection {
        QPointer<QLocalSocket> socket;
        QByteArray pending;
        bool subscribed = false;
    };

    void accept();
    void readRequests(QLocalSocket* socket);
    void respond(QLocalSocket* socket, const QJsonObject& request);
    void writeInTurn(QPointer<QLocalSocket> socket, QList<QByteArray> writes, bool hangUp);
    [[nodiscard]] static bool drained(QLocalSocket* socket);

    QString m_path;
    QLocalServer m_server;
    QHash<QString, Answer> m_answers;
    QList<QPointer<QLocalSocket>> m_sockets;
    QList<QPointer<QLocalSocket>> m_subscribed;
    QList<QJsonObject> m_requests;
    QList<QByteArray> m_raw;
    int m_accepted = 0;
};
