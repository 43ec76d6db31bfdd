#include "services/AuthCallbackServer.h"

#include "services/AuthCallback.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

bool fromThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

} // namespace

AuthCallbackServer::AuthCallbackServer(QObject* parent) : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &AuthCallbackServer::accept);
}

AuthCallbackServer::~AuthCallbackServer() { close(); }

Status AuthCallbackServer::listen()
{
    if (m_server.isListening()) {
        return Done{};
    }
    const QString path = AuthCallback::socketPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLocalServer::removeServer(path);
    if (!m_server.listen(path)) {
        return Failure{QStringLiteral("Skelbrune.Account"), 1,
                       QStringLiteral("The sign-in callback could not be set up: ") + m_server.errorString()};
    }
    return Done{};
}

void AuthCallbackServer::close()
{
    if (m_server.isListening()) {
        m_server.close(); // also removes the socket file
    }
}

void AuthCallbackServer::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (!fromThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const auto readLine = [this, socket] {
            if (!socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState &&
                socket->bytesAvailable() <= maxLineBytes) {
                return;
            }
            const QByteArray line = socket->readLine(maxLineBytes + 1).trimmed();
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
            if (line.size() <= maxLineBytes && AuthCallback::isCallback(url)) {
                emit received(url);
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readLine);
        connect(socket, &QLocalSocket::disconnected, this, readLine);
        if (socket->bytesAvailable() > 0) {
            readLine();
        }
    }
}
