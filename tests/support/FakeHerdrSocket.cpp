/*
 * Answers newline-terminated JSON requests on a local socket with canned replies chosen by method.
 * Accepted sockets feed readRequests(), which records each line and passes it to respond(); a
 * normal reply then goes out piece by piece through writeInTurn(). Signals and timers drive all of
 * this, so the test has to keep the event loop running. Closed connections are not taken off the
 * lists here, which is why the loops check pointer and state.
 */
#include "support/FakeHerdrSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>

FakeHerdrSocket::FakeHerdrSocket(const QString& path, QObject* parent) : QObject(parent), m_path(path)
{
    // The ids in these default replies are fixed text, not copied from the request.
    m_answers.insert(QStringLiteral("ping"),
                     reply(QByteArray(R"({"id":"ping","result":{"protocol":)") + QByteArray::number(protocol) + "}}"));
    m_answers.insert(QStringLiteral("events.subscribe"), reply(R"({"id":"events","result":{}})"));
    m_answers.insert(QStringLiteral("pane.read"), reply(R"({"id":"read","result":{"text":"pane text"}})"));
    // Listening does not create missing folders, so the folder has to be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    connect(&m_server, &QLocalServer::newConnection, this, &FakeHerdrSocket::accept);
    m_server.listen(path);
}

FakeHerdrSocket::~FakeHerdrSocket()
{
    closeConnections();
    m_server.close();
}

QString FakeHerdrSocket::pathOfLength(const QString& folder, qsizetype bytes, bool wide)
{
    // The wide character is one QChar but two bytes in UTF-8, so the loop measures bytes. With
    // folder "/tmp", 10 bytes and wide set, the start takes 7 bytes and three "s" follow. A start
    // that is already long enough is returned unchanged.
    QString path = folder + QLatin1Char('/') + (wide ? QStringLiteral("\u00e9") : QString());
    while (path.toUtf8().size() < bytes) {
        path += QLatin1Char('s');
    }
    return path;
}

void FakeHerdrSocket::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        ++m_accepted;
        m_sockets.append(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Requests that arrived before readyRead was connected would otherwise sit unread until
        // more data came.
        readRequests(socket);
    }
}

void FakeHerdrSocket::readRequests(QLocalSocket* socket)
{
    // An incomplete line stays in the socket's buffer until its newline arrives.
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine();
        line.chop(1);
        // A line that is not a JSON object becomes an empty object; it is still recorded and
        // answered, under an empty method name.
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        m_raw.append(line);
        m_requests.append(request);
        respond(socket, request);
    }
}

void FakeHerdrSocket::respond(QLocalSocket* socket, const QJsonObject& request)
{
    const QString method = request.value(QStringLiteral("method")).toString();
    if (method == QLatin1String("events.subscribe")) {
        m_subscribed.append(socket);
    }
    const auto found = m_answers.constFind(method);
    const Answer answer = found != m_answers.constEnd()
        ? *found
        : reply(R"({"error":{"message":"Unknown method."}})");
    switch (answer.mode) {
    case Answer::Mode::Silent:
        return;
    case Answer::Mode::Flood:
        // No newline is sent, so a client reading by line never sees one end.
        socket->write(QByteArray(answer.floodBytes, 'x'));
        return;
    case Answer::Mode::Reply:
        writeInTurn(socket, answer.writes, answer.hangUp);
        return;
    }
}

// Sends the first piece, then calls itself with the rest. For "ab" and "c", "ab" is written, the
// turn repeats every millisecond until the client has read it, and only then does "c" follow. The
// guarded pointer ends the chain if the socket is deleted between turns.
void FakeHerdrSocket::writeInTurn(QPointer<QLocalSocket> socket, QList<QByteArray> writes, bool hangUp)
{
    if (!socket) {
        return;
    }
    if (writes.isEmpty()) {
        if (hangUp) {
            socket->disconnectFromServer();
        }
        return;
    }
    if (!drained(socket)) {
        // Only fakes poll: the next piece must arrive in a receive of its own.
        QTimer::singleShot(1, this, [this, socket, writes = std::move(writes), hangUp]() mutable {
            writeInTurn(socket, std::move(writes), hangUp);
        });
        return;
    }
    socket->write(writes.takeFirst());
    socket->flush();
    writeInTurn(socket, std::move(writes), hangUp);
}

bool FakeHerdrSocket::drained(QLocalSocket* socket)
{
    // Bytes may wait in Qt's buffer or in the kernel, so both are checked.
    if (socket->bytesToWrite() > 0) {
        return false;
    }
    int unread = 0;
    // SIOCOUTQ reports what the peer has not yet read. A failing call counts as drained, so
    // polling cannot go on forever on a dead descriptor.
    return ::ioctl(static_cast<int>(socket->socketDescriptor()), SIOCOUTQ, &unread) != 0 || unread == 0;
}

bool FakeHerdrSocket::drained() const
{
    for (const auto& socket : m_sockets) {
        // Closed connections are passed over; with none open the result is true.
        if (socket && socket->state() == QLocalSocket::ConnectedState && !drained(socket)) {
            return false;
        }
    }
    return true;
}

void FakeHerdrSocket::write(const QByteArray& bytes)
{
    for (const auto& socket : m_sockets) {
        if (socket && socket->state() == QLocalSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
    }
}

void FakeHerdrSocket::emitEvent(const QByteArray& line)
{
    for (const auto& socket : m_subscribed) {
        if (socket && socket->state() == QLocalSocket::ConnectedState) {
            // Adds the newline itself, whereas write() sends its bytes exactly as given.
            socket->write(line + '\n');
            socket->flush();
        }
    }
}

void FakeHerdrSocket::closeConnections()
{
    for (const auto& socket : m_sockets) {
        if (socket) {
            // Deletion is deferred through deleteLater, so a socket that disconnects at once is
            // still valid during this loop.
            socket->disconnectFromServer();
        }
    }
}

int FakeHerdrSocket::openConnections() const
{
    int count = 0;
    for (const auto& socket : m_sockets) {
        count += socket && socket->state() == QLocalSocket::ConnectedState ? 1 : 0;
    }
    return count;
}

int FakeHerdrSocket::subscribers() const
{
    int count = 0;
    for (const auto& socket : m_subscribed) {
        count += socket && socket->state() == QLocalSocket::ConnectedState ? 1 : 0;
    }
    return count;
}
