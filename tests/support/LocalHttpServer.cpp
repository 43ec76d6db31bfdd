/*
 * Gathers the bytes of each connection in a buffer of its own until a whole request stands there,
 * then records it, signals it and writes the handler's reply. All of this runs from socket
 * signals, so nothing arrives unless the test keeps the event loop turning, as waitForRequests
 * does.
 */
#include "support/LocalHttpServer.h"

#include <QTcpSocket>
#include <QTest>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent)
{
    setStatus(200);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // Port 0 lets the system pick the port, which port() then reads back for url().
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl LocalHttpServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

void LocalHttpServer::setStatus(int status)
{
    m_handler = [status](const Request&) { return Response{status, {}, "application/json"}; };
}

void LocalHttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

bool LocalHttpServer::waitForRequests(qsizetype count, int timeoutMs)
{
    // Counts from the server's start, so requests that arrived before the call count too.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

void LocalHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::read(QTcpSocket* socket)
{
    // This reference holds only while m_buffers stays unchanged, so the request is cut out before
    // the signal or the handler can run other code.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // A request may come in pieces; what has arrived stays buffered for the next readyRead.
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
    }
    // Without the header this is 0 and no body is awaited. With headerEnd at 60 and a length of
    // 10, the body starts at 64 and the request is whole at 74 bytes.
    const qsizetype length = request.header("content-length").toLongLong();
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer.size() - bodyStart < length) {
        return;
    }
    request.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);

    m_requests.append(request);
    emit requestReceived(request);
    // The connection stays open here, so the client goes on waiting.
    if (!m_answering) {
        return;
    }
    const Response response = m_handler(request);
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    reply += "Content-Type: " + response.contentType + "\r\n";
    reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += response.body;
    socket->write(reply);
    // Closes only once the written reply has gone out.
    socket->disconnectFromHost();
}
