#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A real HTTP/1.1 server on 127.0.0.1 standing in for a hosted service. It records every request and
// answers each with the response of its handler (by default the configured status with an empty body),
// then closes the connection. Bodies are read by Content-Length; chunked uploads are not supported.
class LocalHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        // The request target: path and query.
        QByteArray target;
        // Header names in lower case.
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;

        [[nodiscard]] QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };

    using Handler = std::function<Response(const Request&)>;

    // Listens on a free port of the loopback address at once.
    explicit LocalHttpServer(QObject* parent = nullptr);

    // "http://127.0.0.1:<port>", without a trailing slash.
    [[nodiscard]] QUrl url() const;
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // Every following request is answered with `status` and an empty body.
    void setStatus(int status);
    // Every following request is answered by `handler`.
    void setHandler(Handler handler);
    // While false, requests are recorded but never answered (a service that hangs).
    void setAnswering(bool answering) { m_answering = answering; }

    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }
    // Runs the event loop until at least `count` requests arrived; false when `timeoutMs` passed first.
    [[nodiscard]] bool waitForRequests(qsizetype count, int timeoutMs = 10000);

signals:
    void requestReceived(const LocalHttpServer::Request& request);

private:
    void accept();
    void read(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    bool m_answering = true;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
};

Q_DECLARE_METATYPE(LocalHttpServer::Request)
